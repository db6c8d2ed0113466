// The yardstick for start-up: an empty Qt main window of the same size,
// filled with one known colour so its first paint can be seen on screen.
#include <QApplication>
#include <QMainWindow>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("EmptyMainWindow"));
    auto* client = new QWidget(&window);
    QPalette palette = client->palette();
    palette.setColor(QPalette::Window, QColor(0x12, 0x34, 0x56));
    client->setPalette(palette);
    client->setAutoFillBackground(true);
    window.setCentralWidget(client);
    window.resize(781, 504);
    window.move(13, 19);
    window.show();
    window.activateWindow();
    return application.exec();
}
