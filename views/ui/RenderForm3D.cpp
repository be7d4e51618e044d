/*
 * Shows the room as a walk-through picture in an OpenGL widget, under a menu whose commands steer
 * a camera object. A command changes the camera or a check mark, then either asks for a repaint
 * through CameraChanged or marks the scene dirty through FormActivate. The next paint compiles a
 * dirty scene into display list 1 and replays that list under the camera's current projection, so
 * moving the camera costs no rebuild. While the camera plays a video, a timer advances it, and Run
 * and Idle turn menu commands away. The GL widget is made after the probe has accepted the
 * platform; until then, and after a refusal, FGL is null.
 */
#include "views/ui/RenderForm3D.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <QCheckBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QScreen>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>

#include "core/MessageDlg.h"
#include "core/Random.h"
#include "core/ui/GraphicsExport.h"
#include "report/ui/ReportPrinter.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "views/View3D.h"
#include "views/ui/RoomGeometryWindow.h"
#include "views/ui/View3DWidget.h"

namespace telvo {

namespace {

// The compatibility profile is needed because the drawing uses display lists, glBegin and
// fixed-function lighting, which a core profile does not have.
QSurfaceFormat WalkThroughFormat() {
  QSurfaceFormat F;
  F.setRenderableType(QSurfaceFormat::OpenGL);
  F.setProfile(QSurfaceFormat::CompatibilityProfile);
  F.setDepthBufferSize(24);
  F.setStencilBufferSize(0);
  F.setRedBufferSize(8);
  F.setGreenBufferSize(8);
  F.setBlueBufferSize(8);
  F.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
  return F;
}

// Set while PlatformHostsOpenGLWidgets makes its trial widget.
bool OpenGLWidgetRefused = false;
QtMessageHandler HandlerBeforeTrial = nullptr;

// Swallows the one warning that answers the trial and passes other messages to the handler it
// replaced. The test depends on the wording of Qt's warning; if that text changes, the platform
// counts as able to host the widget.
void TrialMessageHandler(QtMsgType Type, const QMessageLogContext& Context, const QString& Text) {
  if (Text.contains(QLatin1String("QOpenGLWidget is not supported"))) {
    OpenGLWidgetRefused = true;
    return;
  }
  if (HandlerBeforeTrial != nullptr)
    HandlerBeforeTrial(Type, Context, Text);
  else
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(Type, Context, Text)));
}

// Tests from cheap to costly: can the platform host the widget, does it give a desktop GL context,
// and can that context be made current. OpenGL ES is refused because it has no display lists or
// immediate mode.
bool DefaultOpenGLProbe() {
  // A platform may make GL contexts and still have no way to show an OpenGL widget (the offscreen
  // platform); such a widget crashes its window's first flush.
  if (!TRenderForm3D::PlatformHostsOpenGLWidgets()) return false;
  QOpenGLContext Context;
  Context.setFormat(WalkThroughFormat());
  if (!Context.create() || Context.isOpenGLES()) return false;
  // The surface takes the format the context really got, which may differ from the one requested,
  // so that the two fit together in makeCurrent.
  QOffscreenSurface Surface;
  Surface.setFormat(Context.format());
  Surface.create();
  const bool Ok = Surface.isValid() && Context.makeCurrent(&Surface);
  // Released before Surface and Context are destroyed at the end of the function.
  if (Ok) Context.doneCurrent();
  return Ok;
}

// Held in a function so the probe is set up on first use, and returned by reference so
// SetOpenGLProbe can replace it.
TRenderForm3D::TOpenGLProbe& OpenGLProbe() {
  static TRenderForm3D::TOpenGLProbe Probe = DefaultOpenGLProbe;
  return Probe;
}

// The tessellator's own points where contours cross (odd winding), kept until the list is built.
std::deque<TPt3D>* TessCombined = nullptr;

// GLU keeps the returned address until the polygon ends. A deque does not move its elements when
// it grows at the end; a vector would, and the earlier addresses would dangle. Build must have
// pointed TessCombined at its store before this can run.
void GLAPIENTRY TessCombine(GLdouble Coords[3], void* /*Data*/[4], GLfloat /*Weight*/[4], void** Out) {
  TessCombined->emplace_back(Coords[0], Coords[1], Coords[2]);
  *Out = &TessCombined->back();
}

// Tessellates one closed outline. The normal is given twice: to the tessellator, which uses it as
// the plane of projection, and to OpenGL for the lighting of the vertices that follow.
void Polygon(GLUtesselator* Tess, const std::vector<TPt3D>& Points, const TSPt3D& Normal) {
  gluTessBeginPolygon(Tess, nullptr);
  gluTessBeginContour(Tess);
  gluTessNormal(Tess, Normal.x, Normal.y, Normal.z);
  glNormal3f(Normal.x, Normal.y, Normal.z);
  for (const TPt3D& P : Points) {
    // The tessellator reads the coordinates and hands the same pointer to glVertex3dv.
    auto* Coords = const_cast<GLdouble*>(&P.x);
    // The first pointer is read for the position, the second comes back in the vertex callback.
    // The points must therefore stay in place until gluTessEndPolygon returns, and x, y and z must
    // lie next to each other as doubles.
    gluTessVertex(Tess, Coords, Coords);
  }
  gluTessEndContour(Tess);
  gluTessEndPolygon(Tess);
}

}  // namespace

// ---- the OpenGL view ----------------------------------------------------------------------------

class TRenderGLWidget : public QOpenGLWidget {
 public:
  // The format has to be set here, before Qt creates the widget's context; later changes would
  // have no effect on it.
  explicit TRenderGLWidget(TRenderForm3D& Form) : QOpenGLWidget(&Form), F(Form) {
    setFormat(WalkThroughFormat());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Seeding from the clock gives each window its own sequence of random colours.
    FRandom.Seed(static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  }
  ~TRenderGLWidget() override {
    // A display list can be deleted only with its context current. A widget that was never
    // initialised has no list to delete.
    if (FInitialised && context() != nullptr) {
      makeCurrent();
      if (glIsList(1)) glDeleteLists(1, 1);
      doneCurrent();
    }
  }

  // Set when walls, symbols, colours or lights may have changed, and cleared by Build. Plain
  // camera moves leave it alone.
  bool SceneDirty = true;
  bool AntiAliasing = false;
  bool SpotLights = true;
  double LastBuildSeconds = 0;

  // Builds outside the paint cycle, where Qt has not made the context current, so it does that
  // itself. Before initializeGL has run it does nothing, and LastBuildSeconds keeps its old value.
  void BuildNow() {
    if (!FInitialised) return;
    makeCurrent();
    Build();
    doneCurrent();
  }

 protected:
  // Qt calls this again when the widget gets a new context, for instance after moving to another
  // top-level window. List 1 does not exist in the new context, so the scene must be compiled
  // again.
  void initializeGL() override {
    FInitialised = true;
    SceneDirty = true;
  }

  // Nothing to do on a resize: paintGL sets the viewport and the projection afresh for each frame.
  void resizeGL(int, int) override {}

  void paintGL() override {
    if (F.CloseInvoked) return;
    if (SceneDirty) Build();
    // The camera works with the logical size, the viewport with device pixels: a 400 x 300 widget
    // at ratio 1.5 gets a 600 x 450 viewport. The lower bound of 1 keeps an empty widget from
    // giving a zero width or height.
    const qreal Ratio = devicePixelRatioF();
    const int W = std::max(1, width()), H = std::max(1, height());
    const TWalkProjection P = F.FCamera->Projection(W, H);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Multiplied in before the perspective, this acts last on a vertex and shifts the finished
    // picture. The visible range runs from -1 to 1, so a PanX of 0.5 moves the picture right by a
    // quarter of its width.
    glTranslated(P.PanX, P.PanY, 0);
    glViewport(0, 0, static_cast<GLint>(W * Ratio), static_cast<GLint>(H * Ratio));
    gluPerspective(P.FovY, P.Aspect, P.Near, P.Far);
    // The view sits in the projection matrix, not in the model-view matrix. The lights were placed
    // under the model-view matrix during Build, so they stay fixed to the room while the camera
    // moves.
    gluLookAt(P.Eye.x, P.Eye.y, P.Eye.z, P.Centre.x, P.Centre.y, P.Centre.z, P.Up.x, P.Up.y, P.Up.z);
    // These turns act on vertices that CentreModelView has already shifted, so the model turns
    // about the point from WalkRoomCentre and not about the room's origin.
    glRotated(P.ModelRotateLeftRight, 0, 1, 0);
    glRotated(P.ModelRotateUpDown, P.RotateUpDownAxis.x, P.RotateUpDownAxis.y, P.RotateUpDownAxis.z);
    // The walls in the list carry no matrix of their own and rely on this one.
    CentreModelView();
    if (AntiAliasing) {
      glEnable(GL_POLYGON_SMOOTH);
      glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
    } else {
      glDisable(GL_POLYGON_SMOOTH);
    }
    // RenderScene.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glCallList(1);
    glFlush();
  }

  void mousePressEvent(QMouseEvent* E) override {
    F.FCamera->MouseDown(static_cast<int>(E->globalPosition().x()), static_cast<int>(E->globalPosition().y()),
                         ShiftOf(E->modifiers(), E->buttons()));
  }
  void mouseMoveEvent(QMouseEvent* E) override {
    const QSize Screen = screen() != nullptr ? screen()->geometry().size() : QSize(1024, 768);
    // Mouse moves do not go through Run; the camera's return value decides whether a repaint is
    // needed.
    if (F.FCamera->MouseMove(static_cast<int>(E->globalPosition().x()), static_cast<int>(E->globalPosition().y()),
                             ShiftOf(E->modifiers(), E->buttons()), Screen.width(), Screen.height()))
      F.CameraChanged();
  }
  void wheelEvent(QWheelEvent* E) override {
    // Run calls the lambda before it returns, so the event pointer is still valid inside it.
    // During a video the wheel is ignored.
    F.Run([this, E] { F.FCamera->Wheel(E->angleDelta().y()); });
  }

 private:
  // Puts the point from WalkRoomCentre at the origin. Both the painting and the light set-up start
  // from this matrix, so lights and walls share one frame.
  static void CentreModelView() {
    const TPt3D C = ToGLOrder(WalkRoomCentre());
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslated(-C.x, -C.y, -C.z);
  }

  // OpenGL transforms a light's position and direction by the model-view matrix at the moment they
  // are set, so CentreModelView must have run first.
  void SetUpLights() {
    glDisable(GL_CULL_FACE);
    // A value other than zero turns two-sided lighting on. With culling off, a wall is then lit
    // properly from either side.
    glLightModelf(GL_LIGHT_MODEL_TWO_SIDE, -1.0f);
    glEnable(GL_DEPTH_TEST);
    // Lets glColor set the ambient and diffuse material, so the colours recorded in the list still
    // count with lighting on.
    glEnable(GL_COLOR_MATERIAL);
    glClearColor(0, 0, 0, 1);
    glEnable(GL_LIGHTING);
    // The fourth position coordinate: 1 places a light at a point, where its 60 degree cone
    // applies; 0 makes it directional, and OpenGL then ignores the cone.
    const GLfloat w = SpotLights ? 1.0f : 0.0f;
    const TPt3D C = WalkRoomCentre();
    const TPt3D Dirs[4] = {{0.1, 0, 1}, {0.7071068, -0.7071068, 0}, {0.7071068, 0.7071068, 0},
                           {-0.7071068, 0.7071068, 0}};
    const GLfloat Ambient[4] = {0.05f, 0.05f, 0.05f, 1}, Diffuse[4] = {0.1f, 0.1f, 0.1f, 1},
                  Specular[4] = {0.4f, 0.4f, 0.4f, 1};
    for (int i = 0; i < 4; ++i) {
      // Lights 4 to 7 are the last of the eight that OpenGL guarantees.
      const GLenum Light = static_cast<GLenum>(GL_LIGHT4 + i);
      const TPt3D Pos = ToGLOrder(C + 1.2 * (Dirs[i] * C));
      const GLfloat Position[4] = {static_cast<GLfloat>(Pos.x), static_cast<GLfloat>(Pos.y),
                                   static_cast<GLfloat>(Pos.z), w};
      TPt3D D = -Dirs[i];
      // Matters for the first direction, (0.1, 0, 1), whose length is about 1.005; the other three
      // already have length 1.
      NormalizeInPlace(D);
      D = ToGLOrder(D);
      const GLfloat Spot[3] = {static_cast<GLfloat>(D.x), static_cast<GLfloat>(D.y), static_cast<GLfloat>(D.z)};
      glLightfv(Light, GL_POSITION, Position);
      glLightfv(Light, GL_AMBIENT, Ambient);
      glLightfv(Light, GL_DIFFUSE, Diffuse);
      glLightfv(Light, GL_SPECULAR, Specular);
      glLightfv(Light, GL_SPOT_DIRECTION, Spot);
      glLightf(Light, GL_SPOT_CUTOFF, 60);
      glEnable(Light);
    }
    // By default glColor does not touch the specular material, so it is set here. Together with
    // the lights' 0.4 it gives a highlight strength of 0.4 * 0.4 = 0.16 per light.
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, Specular);
    glClearColor(0, 0, 0, 1);
  }

  // Compiles walls and symbols into display list 1. The context must be current: paintGL has it so
  // already, BuildNow arranges it.
  void Build() {
    const auto Start = std::chrono::steady_clock::now();
    SceneDirty = false;
    CentreModelView();
    // Done before glNewList, so the lights go straight into the context and are not part of the
    // list. A change of SpotLights therefore needs a new build to show.
    SetUpLights();
    const std::vector<TWalkWall> Walls = BuildWalkWalls(F.ColourOptions(), FRandom);
    const std::vector<TWalkSymbol> Symbols =
        BuildWalkSymbols(F.FCamera->JobNoDisplayed, F.FCamera->NormalTranslateStep);
    // Must outlive every Polygon call below, because the tessellator hands out pointers into it.
    std::deque<TPt3D> Combined;
    TessCombined = &Combined;
    // Reusing number 1 replaces the former list. GL_COMPILE records without drawing; paintGL does
    // the drawing.
    glNewList(1, GL_COMPILE);
    GLUtesselator* Tess = gluNewTess();
    // A region is filled when the outline winds round it an odd number of times. Where an outline
    // overlaps itself twice, the region stays open.
    gluTessProperty(Tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
    // The tessellator calls these GL functions while the list is open, so its triangles are
    // recorded in the list and the tessellator is not needed when the list is replayed.
    gluTessCallback(Tess, GLU_TESS_BEGIN, reinterpret_cast<_GLUfuncptr>(&glBegin));
    gluTessCallback(Tess, GLU_TESS_VERTEX, reinterpret_cast<_GLUfuncptr>(&glVertex3dv));
    gluTessCallback(Tess, GLU_TESS_END, reinterpret_cast<_GLUfuncptr>(&glEnd));
    // Without this callback GLU gives up on an outline that crosses itself, since it has no vertex
    // for the crossing point.
    gluTessCallback(Tess, GLU_TESS_COMBINE, reinterpret_cast<_GLUfuncptr>(&TessCombine));
    for (const TWalkWall& W : Walls) {
      if (W.Blend) {
        // A blended wall mixes with what was drawn before it, so the order of Walls affects the
        // picture.
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      } else {
        glDisable(GL_BLEND);
      }
      glMateriali(GL_FRONT_AND_BACK, GL_SHININESS, W.Shininess);
      glColor4fv(W.Colour.data());
      Polygon(Tess, W.Points, W.Normal);
    }
    const TPt3D C = ToGLOrder(WalkRoomCentre());
    // Recorded in the list, so each replay sets the base matrix for the symbols again. The centre
    // is the one at build time; a changed room needs a new build.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslated(-C.x, -C.y, -C.z);
    for (const TWalkSymbol& S : Symbols) {
      glLineWidth(S.LineWidth);
      // Keeps one symbol's shift from adding to the next: without the push and pop, symbols at x =
      // 2 and x = 5 would land at 2 and 7.
      glPushMatrix();
      glTranslated(S.At.x, S.At.y, S.At.z);
      switch (S.Kind) {
        case TWalkSymbol::skSphere: {
          glColor3fv(S.Colour.data());
          // The list records the sphere's vertices, not the quadric, so the quadric can be deleted
          // at once.
          GLUquadric* Q = gluNewQuadric();
          gluSphere(Q, S.Radius, 12, 12);
          gluDeleteQuadric(Q);
          break;
        }
        case TWalkSymbol::skLines:
          glColor3fv(S.Colour.data());
          // Points are taken in pairs, 0-1, 2-3 and so on, as separate segments; an odd last point
          // is not drawn.
          glBegin(GL_LINES);
          for (const TPt3D& P : S.Points) glVertex3d(P.x, P.y, P.z);
          glEnd();
          break;
        case TWalkSymbol::skFace:
          // The last wall may have left blending on, and its shininess would carry over as well.
          glDisable(GL_BLEND);
          glMateriali(GL_FRONT_AND_BACK, GL_SHININESS, 0);
          glColor3fv(S.Colour.data());
          Polygon(Tess, S.Points, S.Normal);
          break;
      }
      glPopMatrix();
    }
    gluDeleteTess(Tess);
    glEndList();
    // Combined ends with this function, so the global must not keep pointing to it.
    TessCombined = nullptr;
    LastBuildSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  }

  // The form is also the Qt parent, which deletes this widget after the form's own members are
  // gone. The destructor must therefore not use F.
  TRenderForm3D& F;
  TRandomGenerator FRandom;
  bool FInitialised = false;
};

// ---- the window ---------------------------------------------------------------------------------

bool TRenderForm3D::PlatformHostsOpenGLWidgets() {
  // Qt offers no public question for it: the widget itself tells, with a warning when it is made
  // on such a platform. A widget that is never shown costs nothing more.
  OpenGLWidgetRefused = false;
  // The handler belongs to the whole process, so messages from elsewhere also pass through the
  // trial handler until it is put back. The trial widget is destroyed before that happens.
  HandlerBeforeTrial = qInstallMessageHandler(TrialMessageHandler);
  { QOpenGLWidget Trial; }
  qInstallMessageHandler(HandlerBeforeTrial);
  HandlerBeforeTrial = nullptr;
  return !OpenGLWidgetRefused;
}

// Returns the former probe so a caller can put it back later. An empty probe restores the default
// one.
TRenderForm3D::TOpenGLProbe TRenderForm3D::SetOpenGLProbe(TOpenGLProbe Probe) {
  TOpenGLProbe Previous = OpenGLProbe();
  OpenGLProbe() = Probe ? std::move(Probe) : TOpenGLProbe(DefaultOpenGLProbe);
  return Previous;
}

// The names passed here are the ones Action is asked for later, such as "Setlayers1", so a name
// must be changed in both places.
QAction* TRenderForm3D::AddItem(QMenu* Menu, const char* Name, const char* Caption, const QKeySequence& Key) {
  return AddNamedMenuItem(this, FActions, Menu, Name, Caption, Key);
}

// Null when the probe refused OpenGL.
QWidget* TRenderForm3D::GLView() const { return FGL; }

TRenderForm3D::TRenderForm3D(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("RenderForm3D"));
  // Closing deletes the window, so a pointer to it must not be used after a close.
  setAttribute(Qt::WA_DeleteOnClose);
  FCamera = std::make_unique<TWalkThroughCamera>();
  setWindowTitle(QString::fromStdString(FCamera->JobCaption()));

  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  MainMenu1 = new QMenuBar(this);
  Layout->setMenuBar(MainMenu1);
  QMenu* M = MainMenu1->addMenu(QStringLiteral("3D_OpenGL"));
  struct TStep {
    const char* Name;
    const char* Caption;
    QKeySequence Key;
    TWalkCommand Command;
    bool Hidden;
  };
  using K = QKeySequence;
  const TStep Steps[] = {
      {"LeftMenu", "Left", K(Qt::ALT | Qt::Key_Left), TWalkCommand::Left, false},
      {"right", "Right", K(Qt::ALT | Qt::Key_Right), TWalkCommand::Right, false},
      {"Up", "Up", K(Qt::ALT | Qt::Key_Up), TWalkCommand::Up, false},
      {"Down", "Down", K(Qt::ALT | Qt::Key_Down), TWalkCommand::Down, false},
      {"Movebackwards", "Move backwards", K(Qt::Key_Down), TWalkCommand::MoveBackwards, false},
      {"Moveforwards", "Move forwards", K(Qt::Key_Up), TWalkCommand::MoveForwards, false},
      {"RotateLeft", "Rotate Left", K(Qt::SHIFT | Qt::Key_Left), TWalkCommand::RotateLeft, false},
      {"RotateRight", "Rotate Right", K(Qt::SHIFT | Qt::Key_Right), TWalkCommand::RotateRight, false},
      {"RotateUp", "Rotate Up", K(Qt::SHIFT | Qt::Key_Up), TWalkCommand::RotateUp, false},
      {"RotateDown", "Rotate Down", K(Qt::SHIFT | Qt::Key_Down), TWalkCommand::RotateDown, false},
      {"Rotatemodelleft1", "Rotate Model Left", K(Qt::CTRL | Qt::Key_Left), TWalkCommand::RotateModelLeft, true},
      {"Rotatemodelright1", "Rotate Model Right", K(Qt::CTRL | Qt::Key_Right), TWalkCommand::RotateModelRight, true},
      {"RotateModelUp1", "Rotate Model Up", K(Qt::CTRL | Qt::Key_Up), TWalkCommand::RotateModelUp, true},
      {"RotateModelDown1", "Rotate Model Down ", K(Qt::CTRL | Qt::Key_Down), TWalkCommand::RotateModelDown, true},
      {"ZoomOut", "Zoom Out", K(Qt::CTRL | Qt::Key_U), TWalkCommand::ZoomOut, false},
      {"ZoomIn", "Zoom In", K(Qt::CTRL | Qt::Key_I), TWalkCommand::ZoomIn, false},
      {"Moveviewplaneforward1", "Move view plane forward", K(Qt::Key_P), TWalkCommand::MoveViewPlaneForward, false},
      {"Moveviewplanebackwards1", "Move view plane backwards", K(Qt::SHIFT | Qt::Key_P),
       TWalkCommand::MoveViewPlaneBackwards, false},
  };
  for (const TStep& S : Steps) {
    QAction* A = AddItem(M, S.Name, S.Caption, S.Key);
    // A hidden item keeps its key: it leaves the menu but stays on the window (an invisible
    // action would take no key).
    if (S.Hidden) M->removeAction(A);
    // Copied because Steps is local to the constructor, while the handler runs long after it has
    // returned.
    const TWalkCommand C = S.Command;
    connect(A, &QAction::triggered, this, [this, C] { Run([this, C] { FCamera->Command(C); }); });
    if (C == TWalkCommand::Down || C == TWalkCommand::MoveForwards || C == TWalkCommand::RotateDown ||
        C == TWalkCommand::RotateModelDown || C == TWalkCommand::ZoomIn)
      M->addSeparator();
  }
  const auto Check = [&](const char* Name, const char* Caption, const QKeySequence& Key, bool Checked) {
    QAction* A = AddItem(M, Name, Caption, Key);
    A->setCheckable(true);
    A->setChecked(Checked);
    return A;
  };
  QAction* Small = Check("SmallStepsMenuItem", "Small steps", K(Qt::Key_S), false);
  // By the time triggered arrives, Qt has already flipped the check mark. isChecked therefore
  // gives the new state, and Idle has to flip it back when the command is refused.
  connect(Small, &QAction::triggered, this, [this, Small] {
    if (Idle(Small)) FCamera->SetSmallSteps(Small->isChecked());
  });
  M->addSeparator();
  const auto Plain = [&](const char* Name, const char* Caption, const QKeySequence& Key, auto Handler) {
    QAction* A = AddItem(M, Name, Caption, Key);
    // Handler is a pointer to a camera method without arguments. Going through Run gives these
    // commands the video check and the repaint.
    connect(A, &QAction::triggered, this, [this, Handler] { Run([this, Handler] { (FCamera.get()->*Handler)(); }); });
    return A;
  };
  Plain("SetdefaultviewMenuItem", "Set default view", K(Qt::Key_Home), &TWalkThroughCamera::SetDefaultView);
  Plain("GetnextviewMenuItem", "Get next view", K(Qt::Key_Space), &TWalkThroughCamera::GetNextView);
  Plain("GetpreviousviewMenuItem", "Get previous view", K(Qt::SHIFT | Qt::Key_Space),
        &TWalkThroughCamera::GetPreviousView);
  Plain("AddviewtolistMenuItem", "Add view to list", K(Qt::Key_Insert), &TWalkThroughCamera::AddViewToList);
  Plain("DeleteviewMenuItem", "Delete view", K(Qt::Key_Delete), &TWalkThroughCamera::DeleteView);
  Plain("ResetViewListMenuItem", "Reset view list", K(Qt::CTRL | Qt::Key_Delete), &TWalkThroughCamera::ResetViewList);
  M->addSeparator();
  QAction* Collision = Check("CollisionDetectionMenuItem", "Collision Detection", K(Qt::Key_C), false);
  connect(Collision, &QAction::triggered, this, [this, Collision] {
    if (!Idle(Collision)) return;
    FCamera->ToggleCollisionDetection();
  });
  QAction* Anti = Check("AntialisingMenuItem", "Anti-aliaising ", K(Qt::Key_A), false);
  connect(Anti, &QAction::triggered, this, [this, Anti] {
    if (!Idle(Anti)) return;
    // Smoothing is set at each paint, so a repaint is enough and the list stays as it is.
    FGL->AntiAliasing = Anti->isChecked();
    FGL->update();
  });
  M->addSeparator();
  QAction* Random = Check("Randomcolours1", "Random colours", K(Qt::Key_R), false);
  connect(Random, &QAction::triggered, this, [this, Random] {
    if (Idle(Random)) RandomColoursClick();
  });
  QAction* Optimize = Check("OptimizecolourspanMenuItem", "Optimize colour span", K(Qt::Key_O), true);
  connect(Optimize, &QAction::triggered, this, [this, Optimize] {
    // Nothing to store: ColourOptions reads the check mark during the next build.
    if (Idle(Optimize)) FormActivate();
  });
  QAction* Layers = Check("Setlayers1", "Layers", K(Qt::CTRL | Qt::Key_L), false);
  connect(Layers, &QAction::triggered, this, [this, Layers] {
    if (Idle(Layers)) SetLayersClick();
  });
  QAction* Disable = AddItem(M, "DisableLayers1", "Disable Layers", K(Qt::CTRL | Qt::Key_D));
  // A hidden and disabled action takes neither click nor key, so this handler stays idle until
  // both are switched on.
  Disable->setVisible(false);
  Disable->setEnabled(false);
  connect(Disable, &QAction::triggered, this, [this, Disable] {
    if (!Idle(Disable)) return;
    // setChecked does not emit triggered, so SetLayersClick does not run here.
    Action(QStringLiteral("Setlayers1"))->setChecked(false);
    FormActivate();
  });
  QAction* Spot = Check("SpotLights", "Spot lights", QKeySequence(), true);
  Spot->setVisible(false);
  Spot->setEnabled(false);
  connect(Spot, &QAction::triggered, this, [this, Spot] {
    if (!Idle(Spot)) return;
    FGL->SpotLights = Spot->isChecked();
    FormActivate();
  });
  M->addSeparator();
  QAction* Copy = AddItem(M, "CopytoClipboard1", "Copy to Clipboard", K(Qt::CTRL | Qt::Key_C));
  connect(Copy, &QAction::triggered, this, [this, Copy] {
    if (Idle(Copy)) CopytoClipboard();
  });
  M->addSeparator();
  const auto Jobs = [&](const char* Name, const char* Caption, const QKeySequence& Key, bool Next, bool Horizontal) {
    QAction* A = AddItem(M, Name, Caption, Key);
    connect(A, &QAction::triggered, this, [this, Next, Horizontal] {
      Run([this, Next, Horizontal] {
        if (Next) FCamera->SelectNextJob(Horizontal);
        else FCamera->SelectPreviousJob(Horizontal);
      });
    });
  };
  Jobs("SelectNextJob", "Select Next Job", K(Qt::Key_J), true, false);
  Jobs("SelectPreviousJob", "Select Previous Job", K(Qt::SHIFT | Qt::Key_J), false, false);
  Jobs("SelectNextJobHorizontal", "Select Next Job (Horizontal view)", K(Qt::Key_H), true, true);
  Jobs("SelectPreviousJobHorizontal", "Select Previous Job (Horizontal view)", K(Qt::SHIFT | Qt::Key_H), false,
       true);

  // Colours by material need every wall to have one.
  Random->setChecked(RoomData == nullptr || !RoomData->AllWallsHaveMaterials);

  // Asked before the widget is made, because on an unsuitable platform the widget itself would
  // bring the window down.
  FContextOk = OpenGLProbe()();
  // Leaves a window with a menu but no picture, hooks or timer. The caller finds this out through
  // ContextOk and deletes it.
  if (!FContextOk) {
    ShowMessageDlg("Can not run the rendering display - unable to load OpenGL,\r\nmaybe OpengGL is not "
                   "installed on this computer!",
                   TMsgDlgType::mtError, mbOK);
    return;
  }
  FGL = new TRenderGLWidget(*this);
  Layout->addWidget(FGL, 1);
  // The keys go to the picture whenever the window gets the focus.
  setFocusProxy(FGL);
  // Set after FGL exists, since the second hook uses it unchecked.
  FCamera->SetHooks({[this] { CameraChanged(); },
                     [this] {
                       setWindowTitle(QString::fromStdString(FCamera->JobCaption()));
                       // Only marks the scene, whose symbols depend on the job shown. The repaint
                       // follows from Run after a menu command, or from FormActivate in SetJobNo.
                       FGL->SceneDirty = true;
                     },
                     [this](bool Checked, bool Enabled) { CollisionItemChanged(Checked, Enabled); }});
  // Brings the menu item into line with the camera's present state; the hook reports later
  // changes.
  CollisionItemChanged(FCamera->CollisionDetection(), FCamera->CollisionItemEnabled());
  // Every activation rebuilds the scene (so random colours change).
  OnWindowActivated(this, [this] { FormActivate(); });
  // At most ten animation steps a second. CameraChanged starts the timer and it stops itself when
  // AnimationStep returns false.
  FVideoTimer.setInterval(100);
  connect(&FVideoTimer, &QTimer::timeout, this, [this] {
    if (!FCamera->AnimationStep()) FVideoTimer.stop();
  });
}

// The user's size counts only when both numbers are above zero. The menu's height is added on top:
// the default 327 x 492 with a 22 pixel menu gives 327 x 514.
QSize TRenderForm3D::sizeHint() const {
  // The picture's size, below the menu.
  QSize Picture(327, 492);
  if (SetupParameters.UseUserSpecMDIDimensions && SetupParameters.UserSpecMDIWidth > 0 &&
      SetupParameters.UserSpecMDIHeight > 0)
    Picture = QSize(SetupParameters.UserSpecMDIWidth, SetupParameters.UserSpecMDIHeight);
  return Picture + QSize(0, MainMenu1->sizeHint().height());
}

TRenderForm3D::~TRenderForm3D() {
  // Set before the layer window is deleted, so a call of FormActivate on the way down returns at
  // once.
  CloseInvoked = true;
  if (FLayerForm) delete FLayerForm.data();
}

void TRenderForm3D::CameraChanged() {
  if (FGL == nullptr) return;
  FGL->update();
  // A command that begins a video ends up here, which makes this the one place that starts the
  // timer.
  if (FCamera->VideoOn() && !FVideoTimer.isActive()) FVideoTimer.start();
}

// Commands that arrive during a video are dropped, not queued. The repaint follows even when the
// command changed nothing.
void TRenderForm3D::Run(const std::function<void()>& Command) {
  if (FCamera->VideoOn() || FGL == nullptr) return;
  Command();
  CameraChanged();
}

// Run's counterpart for handlers that work with a check mark. Example: Small steps is off and is
// clicked during a video; Qt has turned it on, so it is turned off again and false is returned.
bool TRenderForm3D::Idle(QAction* A) {
  if (!FCamera->VideoOn()) return true;
  // The click already flipped the check mark of a command that is not run.
  if (A->isCheckable()) {
    // Keeps the restored mark from being announced as a change of its own.
    const QSignalBlocker Quiet(A);
    A->setChecked(!A->isChecked());
  }
  return false;
}

// Serves window activation and also any handler whose change affects the list's contents. The
// build itself waits for the next paint.
void TRenderForm3D::FormActivate() {
  if (FGL == nullptr || CloseInvoked) return;
  FGL->SceneDirty = true;
  FGL->update();
}

// Builds at once instead of at the next paint and returns the seconds it took, or 0 without a GL
// widget.
double TRenderForm3D::BuildSceneList() {
  if (FGL == nullptr) return 0;
  FGL->BuildNow();
  return FGL->LastBuildSeconds;
}

TWalkColourOptions TRenderForm3D::ColourOptions() const {
  // The values are matched by position: random colours, layers, optimized span.
  return {Action(QStringLiteral("Randomcolours1"))->isChecked(), Action(QStringLiteral("Setlayers1"))->isChecked(),
          Action(QStringLiteral("OptimizecolourspanMenuItem"))->isChecked()};
}

void TRenderForm3D::CollisionItemChanged(bool Checked, bool Enabled) {
  QAction* A = Action(QStringLiteral("CollisionDetectionMenuItem"));
  A->setChecked(Checked);
  A->setEnabled(Enabled);
  // A hidden action takes no key either, so the shortcut goes with the menu item.
  A->setVisible(Enabled);
}

void TRenderForm3D::SetJobNo(int32_t AJobNo, bool HorizontalView) {
  FCamera->SetJobNo(AJobNo, HorizontalView);
  setWindowTitle(QString::fromStdString(FCamera->JobCaption()));
  // The symbols are built for the job displayed, so a new job needs a new list and not just a
  // repaint.
  FormActivate();
}

void TRenderForm3D::ViewFromPointItem(const TPointSourceDrawInfo& Info) {
  setWindowTitle(QString::fromStdString(FCamera->ViewFromPointItem(Info)));
}

void TRenderForm3D::ViewFromArraySource(const TArraySourceDrawInfo& Info) {
  setWindowTitle(QString::fromStdString(FCamera->ViewFromArraySource(Info)));
}

int TRenderForm3D::BringToFront() {
  if (CloseInvoked) return 0;
  // Inside an MDI area the parent is the subwindow frame, and that is what must be moved. A main
  // area of 1600 x 900 gives a window of 800 x 450 at the top left.
  QWidget* Frame = parentWidget() != nullptr ? parentWidget() : this;
  const QRect Area = MainWindowArea();
  Frame->setGeometry(0, 0, Area.width() / 2, Area.height() / 2);
  Frame->raise();
  return 1;
}

// ---- colours and layers -------------------------------------------------------------------------

void TRenderForm3D::RandomColoursClick() {
  QAction* Random = Action(QStringLiteral("Randomcolours1"));
  if (RoomData == nullptr || !RoomData->AllWallsHaveMaterials) {
    // The menu toggled the mark already: put it back.
    Random->setChecked(!Random->isChecked());
    ShowMessageDlg("Materials not assigned to all surfaces - can't show material colours!", TMsgDlgType::mtError,
                   mbOK);
    return;
  }
  // Random colours and layers exclude each other, so switching one off switches the other on. This
  // sets the mark only; the layer window is not opened.
  Action(QStringLiteral("Setlayers1"))->setChecked(!Random->isChecked());
  FormActivate();
}

void TRenderForm3D::SetLayersClick() {
  QAction* L = Action(QStringLiteral("Setlayers1"));
  QAction* Random = Action(QStringLiteral("Randomcolours1"));
  FCamera->UseLayers = L->isChecked();
  if (L->isChecked()) {
    // An open layer window is brought forward instead of making a second one, and the scene is
    // left as it is.
    if (FLayerForm) {
      FLayerForm->raise();
      FLayerForm->activateWindow();
      return;
    }
    Random->setChecked(false);
    if (LayerList == nullptr || LayerList->Count() == 0) {
      ShowMessageDlg("No layers defined!", TMsgDlgType::mtInformation, mbOK);
    } else {
      FLayerForm = OpenLayerWindow(this, [this] { LayerSelectionChanged(); });
      FLayerForm->ExcludeLastCheckFromSelectAndDeselect = true;
      // The layer window can be closed on its own; clearing the pointer lets the next click open a
      // new one.
      connect(FLayerForm, &QObject::destroyed, this, [this] { FLayerForm = nullptr; });
      // Takes over the new window's initial selection straight away, without waiting for the user
      // to change it.
      LayerSelectionChanged();
    }
  } else if (FLayerForm) {
    FLayerForm->close();
  }
  if (L->isChecked()) Random->setChecked(false);
  FormActivate();
}

// Called by the layer window when its selection changes, and once after opening. The menu mark
// follows the window's check box, but is taken back when there are no layers or the selection
// cannot be applied.
void TRenderForm3D::LayerSelectionChanged() {
  if (!FLayerForm) return;
  QAction* L = Action(QStringLiteral("Setlayers1"));
  L->setChecked(FLayerForm->UseSelectionsCheckBox->isChecked());
  Action(QStringLiteral("Randomcolours1"))->setChecked(false);
  if (L->isChecked()) {
    if (LayerList == nullptr || LayerList->Count() == 0) {
      L->setChecked(false);
    } else if (!ApplyLayerSelection(*FLayerForm)) {
      L->setChecked(false);
    }
  }
  // Read after the checks above, so the camera and the menu mark agree.
  FCamera->UseLayers = L->isChecked();
  FormActivate();
}

// ---- pictures -------------------------------------------------------------------------------------

QImage TRenderForm3D::GrabFrame() {
  if (FGL == nullptr) return {};
  // Qt renders a fresh frame for this, so a dirty scene is built first. The image is in device
  // pixels: a 400 pixel wide widget at ratio 1.5 gives 600.
  return FGL->grabFramebuffer();
}

void TRenderForm3D::CopytoClipboard() {
  const QImage Picture = GrabFrame();
  if (Picture.isNull()) return;
  // The whole base name: the first save dialog of a run proposes the room's folder.
  TExchangeGraphics G(Picture.width(), Picture.height(), SetupParameters.GraphicsDestination,
                      SetupParameters.GraphicsExchangeFormat, RoomBaseName, "", windowTitle().toStdString(), false);
  if (!G.Ok) return;
  G.Canvas().drawImage(QPoint(0, 0), Picture);
  G.Finish();
}

namespace {

// The picture on one page: it keeps its proportions and fills the box in one direction, from the
// top left.
bool PrintPicture(TReportPrinter& Report, const QImage& Picture) {
  // The picture is tested first, so PrintIt is not called when there is nothing to print.
  if (Picture.isNull() || !Report.PrintIt()) return false;
  TGraphicsCanvasInfo Info;
  QPainter* P = Report.GetGraphicsCanvas(Picture.width(), Picture.height(), Info);
  if (P == nullptr) return false;
  // Corrects for a device with unequal resolutions: 240 pixels per centimetre across and 120 down
  // give 2.
  const double Cm = static_cast<double>(Info.OneCMInPixelsX) / std::max(1, Info.OneCMInPixelsY);
  const double b = (Info.MiddleOfDeviceBoxX / std::max(1, Info.OneCMInPixelsX)) /
                   (Info.MiddleOfDeviceBoxY / std::max(1, Info.OneCMInPixelsY));
  const double p = static_cast<double>(Picture.width()) / Picture.height();
  QRect Target;
  // When the box is wider in proportion than the picture, the height is the limit; otherwise the
  // width is.
  if (b > p) {
    const int H = static_cast<int>(std::nearbyint(2 * Info.MiddleOfDeviceBoxY));
    // Example: H = 1200, p = 1.5 and Cm = 2 give a width of 3600. At 240 and 120 pixels per
    // centimetre that is 15 x 10 cm, still 1.5 to 1.
    Target = QRect(0, 0, static_cast<int>(std::nearbyint(p * H * Cm)), H);
  } else {
    const int W = static_cast<int>(std::nearbyint(2 * Info.MiddleOfDeviceBoxX));
    // The reverse step: W = 1800, p = 1.5 and Cm = 1 give a height of 1200.
    Target = QRect(0, 0, W, static_cast<int>(std::nearbyint(W / p / Cm)));
  }
  P->drawImage(Target, Picture);
  Report.GraphicsImageOnPrinterCanvas();
  return true;
}

}  // namespace

// Prints on a device the caller supplies and reports success. The frame is taken first, so without
// a picture the device is not touched.
bool TRenderForm3D::PrintOn(QPagedPaintDevice& Device) {
  const QImage Picture = GrabFrame();
  if (Picture.isNull()) return false;
  TReportPrinter Report(Device, 0, true);
  return PrintPicture(Report, Picture);
}

void TRenderForm3D::PrintForm() {
  const QImage Picture = GrabFrame();
  if (Picture.isNull()) return;
  TReportPrinter Report(this, 0, true);
  PrintPicture(Report, Picture);
}

// ---- opening ----------------------------------------------------------------------------------------

TRenderForm3D* OpenRenderForm3D(QMdiArea* Area, int32_t JobNo) {
  auto* W = new TRenderForm3D();
  // The constructor has already shown the error message, so the window is just removed.
  if (!W->ContextOk()) {
    delete W;
    return nullptr;
  }
  // Zero or a negative number keeps the camera's own starting view. Set before the window is
  // shown, so the first paint already has the right job.
  if (JobNo > 0) W->SetJobNo(JobNo, false);
  ShowInMdiArea(Area, W);
  // The first OpenGL picture in the main window makes the platform create that window anew, which
  // takes its activation away: without it the keys would do nothing until a click into the picture.
  W->window()->activateWindow();
  // The form's focus proxy passes this on to the picture, which receives the keys.
  W->setFocus();
  return W;
}

// Reuses the first window in the area that already shows this job, reset to the default view and
// rebuilt; otherwise, or without an area, opens a new one.
TRenderForm3D* ShowJobInRenderForm3D(QMdiArea* Area, int32_t JobNo) {
  if (Area != nullptr)
    for (QMdiSubWindow* Sub : Area->subWindowList())
      if (auto* W = qobject_cast<TRenderForm3D*>(Sub->widget()); W != nullptr && W->JobNoDisplayed() == JobNo) {
        // Brings a minimised window back first, so the picture is visible when it becomes active.
        Sub->showNormal();
        W->Camera().SetDefaultView();
        W->FormActivate();
        Area->setActiveSubWindow(Sub);
        Sub->raise();
        return W;
      }
  return OpenRenderForm3D(Area, JobNo);
}

}  // namespace telvo
