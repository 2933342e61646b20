// Time from process start to the first paint of the main window, for Parlane and, in the same
// run and on the same display, for a bare Qt window program; prints both medians and their
// ratio. Watches from outside through the X server: a window counts as painted once the
// pixel at its centre is no longer the black of the empty screen. Runs its own Xvfb.
//
// Usage: bench_startup [runs]   (default 15; run it in a network namespace of its own, for
// example `unshare -n sh -c 'ip link set lo up && bench_startup'`, so port 8888 is free)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPoint>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

QByteArray windowName(xcb_connection_t *connection, xcb_window_t window)
{
    const xcb_get_property_cookie_t cookie = xcb_get_property(
            connection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(connection, cookie, nullptr);
    if (!reply)
        return {};
    const QByteArray name(static_cast<const char *>(xcb_get_property_value(reply)),
                          xcb_get_property_value_length(reply));
    free(reply);
    return name;
}

// The centre of a mapped top-level window with the given title, in root coordinates.
std::optional<QPoint> findWindow(xcb_connection_t *connection, xcb_window_t root,
                                 const QByteArray &title)
{
    xcb_query_tree_reply_t *tree
            = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    if (!tree)
        return std::nullopt;
    std::optional<QPoint> found;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
        xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
                connection, xcb_get_window_attributes(connection, children[i]), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        free(attributes);
        if (!viewable || windowName(connection, children[i]) != title)
            continue;
        xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(
                connection, xcb_get_geometry(connection, children[i]), nullptr);
        if (geometry)
            found = QPoint(geometry->x + geometry->width / 2, geometry->y + geometry->height / 2);
        free(geometry);
    }
    free(tree);
    return found;
}

bool painted(xcb_connection_t *connection, xcb_window_t root, QPoint at)
{
    xcb_get_image_reply_t *image
            = xcb_get_image_reply(connection,
                                  xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root,
                                                int16_t(at.x()), int16_t(at.y()), 1, 1, ~0u),
                                  nullptr);
    if (!image)
        return false;
    const uint8_t *pixel = xcb_get_image_data(image);
    const bool lit = xcb_get_image_data_length(image) >= 3 && (pixel[0] | pixel[1] | pixel[2]);
    free(image);
    return lit;
}

// Milliseconds from the start of the process to the first paint of its window; -1 on timeout.
double timeToFirstPaint(xcb_connection_t *connection, xcb_window_t root, const QString &program,
                        const QByteArray &title)
{
    QProcess process;
    process.setProgram(program);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer clock;
    clock.start();
    process.start();
    double result = -1;
    std::optional<QPoint> centre;
    while (clock.elapsed() < 30000 && process.state() != QProcess::NotRunning) {
        if (!centre)
            centre = findWindow(connection, root, title);
        if (centre && painted(connection, root, *centre)) {
            result = double(clock.nsecsElapsed()) / 1e6;
            break;
        }
        QThread::usleep(500);
    }
    ::kill(pid_t(process.processId()), SIGKILL);
    process.waitForFinished();
    // The next run starts on an empty screen again.
    while (centre && painted(connection, root, *centre))
        QThread::usleep(500);
    return result;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const QString here = QCoreApplication::applicationDirPath();

    QTemporaryDir dir;
    QProcess xvfb;
    xvfb.setProgram(QStringLiteral("Xvfb"));
    xvfb.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                       QStringLiteral("0"), QStringLiteral("1024x768x24"),
                       QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    xvfb.start();
    if (!xvfb.waitForReadyRead(10000)) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    const QByteArray display = ':' + xvfb.readLine().trimmed();
    qputenv("DISPLAY", display);
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());

    xcb_connection_t *connection = xcb_connect(display.constData(), nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "cannot connect to %s\n", display.constData());
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;

    std::vector<double> bare, parlane;
    for (int i = 0; i < runs; ++i) {
        // Side by side, alternating, so both see the same load of the machine.
        const double b = timeToFirstPaint(connection, root, here + QStringLiteral("/bare_window"),
                                          "Bare window");
        const double p = timeToFirstPaint(connection, root, QStringLiteral(PARLANE_EXECUTABLE),
                                          "Parlane v1.1");
        if (b < 0 || p < 0) {
            std::fprintf(stderr, "run %d: a window did not appear (bare %.1f, Parlane %.1f)\n",
                         i + 1, b, p);
            return 1;
        }
        bare.push_back(b);
        parlane.push_back(p);
    }
    xcb_disconnect(connection);
    xvfb.kill();
    xvfb.waitForFinished();

    const double bareMedian = median(bare);
    const double parlaneMedian = median(parlane);
    std::printf("start to first paint, median of %d runs each\n", runs);
    std::printf("  bare Qt window: %8.1f ms\n", bareMedian);
    std::printf("  Parlane:        %8.1f ms\n", parlaneMedian);
    std::printf("  ratio:          %8.2f (target at most 1.5)\n", parlaneMedian / bareMedian);
    return 0;
}
