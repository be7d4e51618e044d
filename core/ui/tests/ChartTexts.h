#pragma once
// The texts a chart's scene shows (titles, axis labels, legend entries), for tests that check
// that none is cut short.

#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QString>

#include <vector>

namespace telvo::testing {

// The visible, non-empty texts of Scene.
inline std::vector<QString> VisibleSceneTexts(const QGraphicsScene* Scene) {
  std::vector<QString> Texts;
  for (QGraphicsItem* Item : Scene->items()) {
    QString T;
    if (auto* Rich = dynamic_cast<QGraphicsTextItem*>(Item)) T = Rich->toPlainText();
    if (auto* Plain = dynamic_cast<QGraphicsSimpleTextItem*>(Item)) T = Plain->text();
    if (!T.isEmpty() && Item->isVisible()) Texts.push_back(T);
  }
  return Texts;
}

// Whether a text was elided (ends in "..." or the ellipsis character).
inline bool IsElided(const QString& T) {
  return T.endsWith(QStringLiteral("...")) || T.endsWith(QChar(0x2026));
}

}  // namespace telvo::testing
