// The yardsticks for start-up: an empty Qt main window of the same size,
// filled with one known colour so its first paint can be seen on screen,
// and (with --one-line) the same window showing one line of the program's
// Japanese text in its font: what any window with text pays before its own.
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QMainWindow>
#include <QWidget>
#include <cstring>

#include "app/start_up_steps.h"

int main(int argc, char** argv) {
    LogStartUpStep("main");
    const bool oneLine = argc > 1 && std::strcmp(argv[1], "--one-line") == 0;
    QApplication application(argc, argv);
    LogStartUpStep("application");
    QMainWindow window;
    window.setWindowTitle(oneLine ? QStringLiteral("OneLineWindow") : QStringLiteral("EmptyMainWindow"));
    auto* client = new QWidget(&window);
    QPalette palette = client->palette();
    palette.setColor(QPalette::Window, QColor(0x12, 0x34, 0x56));
    client->setPalette(palette);
    client->setAutoFillBackground(true);
    if (oneLine) {
        QFont font(QStringLiteral("IPAPGothic"));
        font.setPixelSize(12);
        auto* line = new QLabel(QStringLiteral("ファイルの保存ぢゃー"), client);
        line->setFont(font);
        line->move(8, 4);
    }
    window.setCentralWidget(client);
    window.resize(781, 504);
    window.move(13, 19);
    LogStartUpStep("built");
    window.show();
    LogFirstFrame(window);
    window.activateWindow();
    return application.exec();
}
