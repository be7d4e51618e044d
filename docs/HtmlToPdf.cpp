// Turns one of our HTML documents into the PDF that ships with the program.
// Usage: telvo_html_to_pdf <source.html> <target.pdf> [title]
// Qt lays the text out, so it needs a platform with fonts: the build runs it offscreen.

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>
#include <QUrl>

#include <cstdio>

int main(int argc, char* argv[]) {
  QGuiApplication App(argc, argv);
  const QStringList Args = QCoreApplication::arguments();
  if (Args.size() < 3) {
    std::fprintf(stderr, "usage: telvo_html_to_pdf <source.html> <target.pdf> [title]\n");
    return 2;
  }
  const QString Source = Args.at(1);
  const QString Target = Args.at(2);

  QFile In(Source);
  if (!In.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "telvo_html_to_pdf: cannot read %s\n", qPrintable(Source));
    return 1;
  }
  QTextDocument Document;
  // Pictures and links in the text are found beside the source.
  Document.setBaseUrl(QUrl::fromLocalFile(QFileInfo(Source).absolutePath() + QStringLiteral("/")));
  Document.setHtml(QString::fromUtf8(In.readAll()));

  // Written under another name first: a run that fails leaves no half-written document behind
  // for the next build to take as finished.
  const QString Partial = Target + QStringLiteral(".part");
  QFile::remove(Partial);
  {
    QPdfWriter Writer(Partial);
    Writer.setCreator(QStringLiteral("Telvo"));
    Writer.setTitle(Args.size() > 3 ? Args.at(3)
                                    : Document.metaInformation(QTextDocument::DocumentTitle));
    // The document keeps its own margins (2 cm) inside the page.
    Writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    Document.print(&Writer);
  }
  if (QFileInfo(Partial).size() == 0) {
    std::fprintf(stderr, "telvo_html_to_pdf: nothing was written to %s\n", qPrintable(Partial));
    QFile::remove(Partial);
    return 1;
  }
  QFile::remove(Target);
  if (!QFile::rename(Partial, Target)) {
    std::fprintf(stderr, "telvo_html_to_pdf: cannot write %s\n", qPrintable(Target));
    QFile::remove(Partial);
    return 1;
  }
  return 0;
}
