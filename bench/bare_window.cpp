// The yardstick of bench/startup_ratio.sh: an empty Qt Widgets window of the given size, nothing
// else; with "text", the same window with one line of text, to show what the first text costs.
// usage: bare_window WIDTH HEIGHT [text]
#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare Window"));
    window.setFixedSize(args.value(1, QStringLiteral("962")).toInt(),
                        args.value(2, QStringLiteral("742")).toInt());
    if (args.value(3) == QLatin1String("text"))
        (new QLabel(QStringLiteral("A window with one line of text"), &window))->move(10, 10);
    window.show();
    return app.exec();
}
