/*
 * Gives the commands of a window their icons. A table pairs the object names of actions with
 * picture names; the window's actions are looked up in it, and a match gets an SVG icon from the
 * compiled-in resources. The two state icons take the same route without the table. The static
 * library's resources are registered before an icon is built.
 */
#include "formvale/ui/FormvaleIcons.h"

#include <QAction>
#include <QWidget>

#include <cstring>

// Resources of a static library are registered by name from outside any namespace.
static void InitFormvaleIconResources() { Q_INIT_RESOURCE(Formvale); }

namespace telvo::formvale {

namespace {

struct TCommandIcon {
  const char* Action;
  const char* File;  // in formvale/ui/icons
};

// The first name must equal the action's object name letter for letter; an action renamed
// elsewhere just goes without its icon here, with no error.
constexpr TCommandIcon CommandIcons[] = {
    {"AddSurfaceAction", "add-surface"},
    {"DeleteSurfaceAction", "delete-surface"},
    {"DeletePointAction", "delete-point"},
    {"CopySurfaceAction", "copy-surface"},
    {"CreateScaledCopyAction", "scaled-copy"},
    {"MirrorAction", "mirror-surface"},
    {"MirrorCopyAction", "mirrored-copy"},
    {"RotateSurfaceAction", "rotate-surface"},
    {"ExplodeAction", "explode-surface"},
    {"CircleAction", "circle"},
    {"MoveLeftAction", "move-left"},
    {"MoveRightAction", "move-right"},
    {"MoveUpAction", "move-up"},
    {"MoveDownAction", "move-down"},
    {"ProtectSurfaceAction", "protect-surface"},
    {"MoveSurfaceUpAction", "list-move-up"},
    {"MoveSurfaceDownAction", "list-move-down"},
    {"AddLayerAction", "define-layer"},
    {"DeleteLayerAction", "delete-layer"},
    {"SelectColorAction", "layer-colour"},
    {"AutoScaleAction", "auto-scale"},
    {"CopySurfacesToClipBoardAction", "export-text"},
    {"FullLoadAction", "load-into-telvo"},
};

QIcon Own(const char* File) {
  InitFormvaleIconResources();
  return QIcon(QStringLiteral(":/formvale/icons/") + QString::fromUtf8(File) + QStringLiteral(".svg"));
}

}  // namespace

void GiveFormvaleIcons(QWidget* Window) {
  for (QAction* Action : Window->findChildren<QAction*>()) {
    // The bytes stay in a named variable, as constData() is read throughout the loop.
    const QByteArray Name = Action->objectName().toUtf8();
    for (const TCommandIcon& I : CommandIcons)
      if (std::strcmp(I.Action, Name.constData()) == 0) Action->setIcon(Own(I.File));
  }
}

QIcon PointInputIcon(bool Enabled) { return Own(Enabled ? "point-input-enabled" : "point-input-locked"); }

QIcon ExtrusionIcon(bool Relative) { return Own(Relative ? "extrusion-relative" : "extrusion-absolute"); }

}  // namespace telvo::formvale
