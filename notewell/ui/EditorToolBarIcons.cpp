/*
 * Puts pictures on the tool bar's commands by matching each action's object name against a fixed
 * table. The names must therefore be set before GiveEditorToolBarIcons runs, and an action that no
 * row names is left untouched. The resource file is registered first, because the fallback
 * pictures are read from it.
 */
#include "notewell/ui/EditorToolBarIcons.h"

#include <QAction>
#include <QIcon>
#include <QToolBar>

#include <cstring>

// Resources of a static library are registered by name from outside any namespace.
static void InitEditorToolBarResources() { Q_INIT_RESOURCE(EditorToolBar); }

namespace telvo::notewell {

namespace {

struct TToolBarIcon {
  const char* Action;
  const char* File;   // in notewell/ui/icons
  const char* Theme;  // freedesktop icon name, or nullptr where the theme has none that fits
};

// The first column must match an object name exactly, case included. A renamed action silently
// loses its picture.
constexpr TToolBarIcon ToolBarIcons[] = {
    {"NewParFileAction", "new-par", nullptr},
    {"actNewFile", "new", "document-new"},
    {"OpenFormvaleAction", "formvale", nullptr},
    {"actOpen", "open", "document-open"},
    {"actSave", "save", "document-save"},
    {"actUndo", "undo", "edit-undo"},
    {"actRedo", "redo", "edit-redo"},
    {"actCopy", "copy", "edit-copy"},
    {"actCut", "cut", "edit-cut"},
    {"actPaste", "paste", "edit-paste"},
    {"actDelete", "delete", "edit-delete"},
    {"actUnindent", "unindent", "format-indent-less"},
    {"actIndent", "indent", "format-indent-more"},
    {"actFind", "find", "edit-find"},
    {"actReplace", "replace", "edit-find-replace"},
    {"actWordWrap", "word-wrap", nullptr},
    {"actShowNonPrinted", "show-non-printed", nullptr},
    {"actHelpContents", "help-contents", "help-contents"},
    {"ErrorReportedAction", "last-error", nullptr},
    {"SaveAndReloadAction", "save-reload", nullptr},
    {"actPreview", "preview", "document-print-preview"},
    {"actPrint", "print", "document-print"},
    {"actIncrementalSearch", "incremental-search", nullptr},
    {"actUserRangeMake", "range-make", nullptr},
    {"actUserRangeRemove", "range-remove", nullptr},
    {"actUserRangeCollapse", "range-collapse", nullptr},
    {"actUserRangeExpand", "range-expand", nullptr},
    {"actUserRangeAll", "range-all", nullptr},
};

}  // namespace

void GiveEditorToolBarIcons(QToolBar* Bar) {
  InitEditorToolBarResources();
  for (QAction* Action : Bar->actions()) {
    const QByteArray Name = Action->objectName().toUtf8();
    for (const TToolBarIcon& I : ToolBarIcons) {
      if (std::strcmp(I.Action, Name.constData()) != 0) continue;
      // For "actSave" this is ":/notewell/icons/save.svg".
      const QIcon Own(QStringLiteral(":/notewell/icons/") + QString::fromUtf8(I.File) +
                      QStringLiteral(".svg"));
      // The theme's picture wins, and Own steps in when the theme lacks that name. Rows with
      // nullptr skip the theme, so they look the same on every desktop.
      Action->setIcon(I.Theme ? QIcon::fromTheme(QString::fromUtf8(I.Theme), Own) : Own);
    }
  }
  // The style applies to the whole bar, so captions of commands with a picture are no longer drawn
  // on it.
  Bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  Bar->setIconSize(QSize(24, 24));
}

}  // namespace telvo::notewell
