/*
 * Dresses a tool bar in icons and draws the frames of a moving icon. GiveToolBarIcons looks each
 * action up by object name in a fixed table, prefers the desktop theme's icon where the table
 * names one, and otherwise uses the program's own SVG from the linked resources. GifSequenceFrame
 * works apart from this: it paints a badge with a dot onto a given icon and keeps no state, so the
 * caller supplies the frame number.
 */
#include "shell/ToolBarIcons.h"

#include <QAction>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QToolBar>

#include <cmath>
#include <cstring>
#include <numbers>

// Resources of a static library are registered by name from outside any namespace.
static void InitToolBarIconResources() { Q_INIT_RESOURCE(MainToolBar); }

namespace telvo {

namespace {

// Action must equal the QAction's object name letter for letter, odd spellings included, or the
// entry is not found.
struct TToolBarIcon {
  const char* Action;
  const char* File;   // in shell/icons
  const char* Theme;  // freedesktop icon name, or nullptr where the theme has none that fits
};

constexpr TToolBarIcon ToolBarIcons[] = {
    {"OpenRoomAction", "open-room", "document-open"},
    {"OpenEditorAction", "open-editor", "accessories-text-editor"},
    {"SketchupAction", "sketchup", nullptr},
    {"PrintAction", "print", "document-print"},
    {"AddAnimatedGIFImageAction", "gif-add-frame", nullptr},
    {"GIFSequenceAction", "gif-sequence", nullptr},
    {"SaveGIFAnimationAndBeginANewAction", "gif-save-new", nullptr},
    {"OpenGifEditAction", "gif-editor", nullptr},
    {"SetGraphicsOptionsAction", "graphics-options", nullptr},
    {"RoomInformationAction", "room-information", nullptr},
    {"WarpAndOverlapAction", "geometry-debugger", nullptr},
    {"NotesOnTheRoomAction", "notes", nullptr},
    {"SourceReceiverListAction", "source-receiver-list", nullptr},
    {"MaterialAction", "material-list", nullptr},
    {"RoomSetupAction", "room-setup", nullptr},
    {"DefineRoomAcousticsParametersAction", "parameter-list", nullptr},
    {"DefineGridAction", "define-grid", nullptr},
    {"AuralisationSetupAction", "auralisation-setup", nullptr},
    {"GlobalEstimateAction", "global-estimate", nullptr},
    {"MatrixAction", "matrix", nullptr},
    {"JobListAction", "job-list", nullptr},
    {"DefineReflectorSurfacesAction", "reflectors", nullptr},
    {"CalculateReflectorCoverageAction", "reflector-coverage", nullptr},
    {"InvestigateTraceRaysAction", "investigate-rays", nullptr},
    {"_3DBillardAction", "billiard", nullptr},
    {"View3DAction", "view-3d", nullptr},
    {"View3DSouRecAction", "view-3d-sources", nullptr},
    {"OpenGlAction", "opengl", nullptr},
    {"MeasureIRSweepAction", "measure-sweep", nullptr},
    {"LoadImpulseResponseAction", "load-impulse-response", nullptr},
    {"GeneticAlgorithmAction", "genetic", nullptr},
    {"EstimateSourcePoversAction", "source-powers", nullptr},
    {"VideoTutorialsAction", "video-tutorials", nullptr},
    {"UpdateInfoAction", "update-info", "software-update-available"},
};

// The pointer leads into the constant table, so it stays valid and must not be freed. Null means
// that the table has no entry for the action.
const TToolBarIcon* IconOf(const QAction* Action) {
  const QByteArray Name = Action->objectName().toUtf8();
  for (const TToolBarIcon& I : ToolBarIcons)
    if (std::strcmp(I.Action, Name.constData()) == 0) return &I;
  return nullptr;
}

}  // namespace

void GiveToolBarIcons(QToolBar* Bar) {
  // Registers the resource before the first path starting with ":/" is used below.
  InitToolBarIconResources();
  for (QAction* Action : Bar->actions()) {
    if (Action->isSeparator()) continue;
    const TToolBarIcon* I = IconOf(Action);
    // An action without an entry keeps the icon and tooltip it has.
    if (!I) continue;
    const QIcon Own(QStringLiteral(":/shell/icons/") + QString::fromUtf8(I->File) +
                    QStringLiteral(".svg"));
    // fromTheme returns Own when the desktop's theme lacks the name, so the action still gets a
    // picture.
    Action->setIcon(I->Theme ? QIcon::fromTheme(QString::fromUtf8(I->Theme), Own) : Own);
    // The update command's tooltip says whether Telvo is up to date; the others show their
    // caption (an action without a tooltip of its own shows it), which the button no longer
    // does. The hint stays in the status bar.
    if (Action->objectName() != QLatin1String("UpdateInfoAction")) Action->setToolTip(QString());
  }
  Bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  Bar->setIconSize(QSize(24, 24));
}

QIcon GifSequenceFrame(const QIcon& Base, int Frame) {
  constexpr int Size = 24;
  QPixmap Picture = Base.pixmap(Size, Size);
  // An icon without a picture gives a null pixmap, which cannot be painted on; a transparent one
  // takes its place and only the badge shows.
  if (Picture.isNull()) {
    Picture = QPixmap(Size, Size);
    Picture.fill(Qt::transparent);
  }
  QPainter P(&Picture);
  P.setRenderHint(QPainter::Antialiasing);
  // The centre is (18, 18): the radius of 5.5 plus half the pen's width makes 6, so the badge just
  // fits the lower right corner.
  const QPointF Centre(Size - 6.0, Size - 6.0);
  P.setPen(QPen(QColor(80, 80, 80), 1.0));
  P.setBrush(QColor(255, 255, 255, 200));
  P.drawEllipse(Centre, 5.5, 5.5);
  // Adding the count before the second remainder brings negative frames into range, as C++ keeps
  // the sign of a remainder: if there were 8 frames, -1 would give 7, and 10 would give 2, a
  // quarter turn.
  const double Angle = 2 * std::numbers::pi * (((Frame % GifSequenceFrames) + GifSequenceFrames) %
                                              GifSequenceFrames) / GifSequenceFrames;
  P.setPen(Qt::NoPen);
  P.setBrush(QColor(200, 0, 0));
  // Screen y grows downwards, hence the minus: frame 0 puts the dot at the top and rising frames
  // move it clockwise. 3.5 plus the dot's radius of 2 stays within the ring's 5.5.
  P.drawEllipse(Centre + QPointF(3.5 * std::sin(Angle), -3.5 * std::cos(Angle)), 2.0, 2.0);
  // Painting has to end before the pixmap is handed to the icon.
  P.end();
  return QIcon(Picture);
}

}  // namespace telvo
