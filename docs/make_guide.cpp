// Turns a user guide written in Markdown into the A4 PDF that lies beside the program.
// usage: make_guide GUIDE.md GUIDE.pdf
// Pictures are found relative to the Markdown file. A picture that cannot be loaded fails the
// build rather than leaving a hole in the guide.

#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QTextTable>
#include <QUrl>
#include <cstdio>

namespace {

// Widest picture in layout pixels (96 per inch): the text width of an A4 page between the
// printing margins.
constexpr qreal kMaxImageWidth = 600.0;

void fail(const QString& message) {
    std::fprintf(stderr, "make_guide: %s\n", qPrintable(message));
}

// Loads every picture of the document, scales the ones wider than the page down and reports
// the ones that are missing.
bool preparePictures(QTextDocument& doc, const QString& source) {
    bool ok = true;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || !fragment.charFormat().isImageFormat()) continue;
            QTextImageFormat format = fragment.charFormat().toImageFormat();
            const QUrl name(format.name());
            const QImage image = doc.resource(QTextDocument::ImageResource, name).value<QImage>();
            if (image.isNull()) {
                fail(QStringLiteral("%1: picture %2 cannot be loaded").arg(source, format.name()));
                ok = false;
                continue;
            }
            doc.addResource(QTextDocument::ImageResource, name, image);
            if (image.width() > kMaxImageWidth) {
                format.setWidth(kMaxImageWidth);
                format.setHeight(image.height() * kMaxImageWidth / image.width());
                QTextCursor cursor(&doc);
                cursor.setPosition(fragment.position());
                cursor.setPosition(fragment.position() + fragment.length(),
                                   QTextCursor::KeepAnchor);
                cursor.setCharFormat(format);
            }
        }
    }
    return ok;
}

// Thin single-line tables, some air above headings and a grey background behind code blocks: the
// plain Markdown import looks cramped in print.
void styleDocument(QTextDocument& doc) {
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        bool changed = false;
        if (format.headingLevel() > 0) {
            format.setTopMargin(format.headingLevel() == 1 ? 0 : 14);
            format.setBottomMargin(6);
            changed = true;
        } else if (format.nonBreakableLines()) {  // a code block
            format.setBackground(QColor(0xF0, 0xF0, 0xF0));
            format.setLeftMargin(8);
            changed = true;
        }
        if (changed) QTextCursor(block).setBlockFormat(format);
        if (QTextTable* table = QTextCursor(block).currentTable();
            table && QTextCursor(block).position() == table->firstPosition()) {
            QTextTableFormat tableFormat = table->format();
            tableFormat.setBorderCollapse(true);
            tableFormat.setBorder(1);
            tableFormat.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            tableFormat.setBorderBrush(Qt::darkGray);
            tableFormat.setCellSpacing(0);
            tableFormat.setCellPadding(3);
            tableFormat.setTopMargin(4);
            tableFormat.setBottomMargin(8);
            table->setFormat(tableFormat);
        }
    }
}

QString firstHeading(const QTextDocument& doc) {
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        if (block.blockFormat().headingLevel() == 1) return block.text();
    return {};
}

}  // namespace

int main(int argc, char* argv[]) {
    // A build step: never needs, nor waits for, a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        fail(QStringLiteral("usage: make_guide GUIDE.md GUIDE.pdf"));
        return 2;
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QString target = QString::fromLocal8Bit(argv[2]);

    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("%1: %2").arg(source, file.errorString()));
        return 1;
    }
    const QString markdown = QString::fromUtf8(file.readAll());

    QTextDocument doc;
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Arial"), QStringLiteral("Sans Serif")});
    font.setPointSizeF(10.0);
    doc.setDefaultFont(font);
    // Relative picture names resolve against the guide's own folder.
    doc.setBaseUrl(QUrl::fromLocalFile(QFileInfo(source).absolutePath() + QLatin1Char('/')));
    doc.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
    if (!preparePictures(doc, source)) return 1;
    styleDocument(doc);

    QPdfWriter writer(target);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(300);
    writer.setTitle(firstHeading(doc));
    writer.setCreator(QStringLiteral("Kravix Tool make_guide"));
    // Prints with page numbers at the foot of each page.
    doc.print(&writer);

    if (!QFileInfo(target).exists() || QFileInfo(target).size() == 0) {
        fail(QStringLiteral("%1 was not written").arg(target));
        return 1;
    }
    return 0;
}
