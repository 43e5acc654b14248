// The yardstick of bench/startup_ratio.sh: an empty Qt Widgets window of the given size, nothing
// else. usage: bare_window WIDTH HEIGHT
#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare Window"));
    window.setFixedSize(args.value(1, QStringLiteral("962")).toInt(),
                        args.value(2, QStringLiteral("742")).toInt());
    window.show();
    return app.exec();
}
