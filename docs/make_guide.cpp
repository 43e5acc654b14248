// Turns a user guide written in Markdown into the A4 PDF that lies beside the program.
// usage: make_guide GUIDE.md GUIDE.pdf
// Pictures are found relative to the Markdown file. A picture that cannot be loaded fails the
// build rather than leaving a hole in the guide.

#include <QAbstractTextDocumentLayout>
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
#include <memory>

namespace {

// Widest picture in layout pixels (96 per inch): the text width of an A4 page between the
// printing margins.
constexpr qreal kMaxImageWidth = 600.0;
// The text size, and the smallest it may shrink to so that a guide does not end on a page that
// holds only a few lines.
constexpr qreal kTextPoints = 10.0;
constexpr qreal kSmallestTextPoints = 9.0;
constexpr qreal kFullEnoughLastPage = 0.25;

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

// The guide laid out in one text size, pictures loaded and styled; null when a picture is missing.
std::unique_ptr<QTextDocument> makeDocument(const QString& markdown, const QString& source,
                                            qreal points) {
    auto doc = std::make_unique<QTextDocument>();
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Arial"), QStringLiteral("Sans Serif")});
    font.setPointSizeF(points);
    doc->setDefaultFont(font);
    // Relative picture names resolve against the guide's own folder.
    doc->setBaseUrl(QUrl::fromLocalFile(QFileInfo(source).absolutePath() + QLatin1Char('/')));
    doc->setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
    if (!preparePictures(*doc, source)) return nullptr;
    styleDocument(*doc);
    return doc;
}

struct Pages {
    int count = 0;
    qreal lastFill = 0;  // how much of the last page's text area the text takes, 0 to 1
};

// The pages QTextDocument::print() makes of doc on this writer: a copy laid out as print() lays
// it out, for the writer, with margins of 2 cm in layout pixels (96 per inch offscreen), on the
// writer's page.
Pages printedPages(const QTextDocument& doc, QPdfWriter& writer) {
    std::unique_ptr<QTextDocument> copy(doc.clone());
    copy->documentLayout()->setPaintDevice(&writer);
    const int margin = int((2 / 2.54) * 96);
    QTextFrameFormat frame = copy->rootFrame()->frameFormat();
    frame.setMargin(margin);
    copy->rootFrame()->setFrameFormat(frame);
    const QSizeF page(writer.width(), writer.height());
    copy->setPageSize(page);
    Pages pages;
    pages.count = copy->pageCount();
    const qreal deviceMargin = margin * writer.logicalDpiY() / 96.0;
    const qreal end = copy->documentLayout()->blockBoundingRect(copy->lastBlock()).bottom();
    pages.lastFill = (end - (pages.count - 1) * page.height() - deviceMargin) /
                     (page.height() - 2 * deviceMargin);
    return pages;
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

    QPdfWriter writer(target);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(300);
    // The margins print() would otherwise set itself, set before the pages are counted.
    writer.setPageMargins(QMarginsF(2, 2, 2, 2), QPageLayout::Millimeter);

    std::unique_ptr<QTextDocument> doc = makeDocument(markdown, source, kTextPoints);
    if (!doc) return 1;
    Pages pages = printedPages(*doc, writer);
    // A last page with a few lines on it: set the text a little smaller, if that saves the page.
    if (pages.count > 1 && pages.lastFill < kFullEnoughLastPage) {
        for (qreal points = kTextPoints - 0.25; points >= kSmallestTextPoints; points -= 0.25) {
            std::unique_ptr<QTextDocument> smaller = makeDocument(markdown, source, points);
            const Pages fewer = printedPages(*smaller, writer);
            if (fewer.count < pages.count) {
                doc = std::move(smaller);
                pages = fewer;
                break;
            }
        }
    }
    std::printf("%s: %d pages, the last %d %% full\n", qPrintable(QFileInfo(target).fileName()),
                pages.count, int(pages.lastFill * 100));

    writer.setTitle(firstHeading(*doc));
    writer.setCreator(QStringLiteral("Kravix Tool make_guide"));
    // Prints with page numbers at the foot of each page.
    doc->print(&writer);

    if (!QFileInfo(target).exists() || QFileInfo(target).size() == 0) {
        fail(QStringLiteral("%1 was not written").arg(target));
        return 1;
    }
    return 0;
}
