#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Parlane v1.1"));
    QWidget window;
    window.setWindowTitle(QStringLiteral("Parlane v1.1"));
    window.resize(569, 458);
    window.show();
    return app.exec();
}
