// The cost of recording one entry (append plus scroll to the end) in a shown log view, at entry
// 100 and at entry 100,000 of the same run; beside it, the cost of rewriting the whole text for
// each entry, at entry 100 and 2,000. Prints medians in microseconds and the ratios.
#include "ConversationLog.h"
#include "LogView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int Samples = 101;

QString nextEntry(int i)
{
    return ConversationLog::entry(
            ConversationLog::FromWord, QStringLiteral("\\\\COLLEAGUE-PC"),
            QStringLiteral("17.12.2026   10:11:12"),
            QStringLiteral("Message number %1: lunch at noon?\r\nsee you").arg(i));
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

using Record = void (*)(QPlainTextEdit *, const QString &);

void appendAtEnd(QPlainTextEdit *log, const QString &entry)
{
    LogView::append(log, entry);
    LogView::scrollToEnd(log);
}

void rewriteWhole(QPlainTextEdit *log, const QString &entry)
{
    log->setPlainText(log->toPlainText() + ConversationLog::forDisplay(entry));
    LogView::scrollToEnd(log);
}

// Fills log up to entry `at`, then times Samples single entries; returns the median in µs.
double timeAt(QPlainTextEdit *log, int &count, int at, Record record)
{
    while (count < at)
        record(log, nextEntry(count++));
    QApplication::processEvents();
    std::vector<double> us;
    QElapsedTimer timer;
    for (int i = 0; i < Samples; ++i) {
        timer.start();
        record(log, nextEntry(count++));
        us.push_back(timer.nsecsElapsed() / 1000.0);
        // Painting happens between entries, as between two received messages.
        QApplication::processEvents();
    }
    return median(us);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);

    QPlainTextEdit *appended = LogView::make(nullptr);
    appended->resize(400, 240);
    appended->show();
    int count = 0;
    const double at100 = timeAt(appended, count, 100, appendAtEnd);
    const double at100k = timeAt(appended, count, 100000, appendAtEnd);
    delete appended;

    QPlainTextEdit *rewritten = LogView::make(nullptr);
    rewritten->resize(400, 240);
    rewritten->show();
    count = 0;
    const double rw100 = timeAt(rewritten, count, 100, rewriteWhole);
    const double rw2k = timeAt(rewritten, count, 2000, rewriteWhole);
    delete rewritten;

    std::printf("append at the end:    entry 100: %8.1f us   entry 100000: %8.1f us   ratio %.2f\n",
                at100, at100k, at100k / at100);
    std::printf("rewrite whole text:   entry 100: %8.1f us   entry   2000: %8.1f us   ratio %.2f\n",
                rw100, rw2k, rw2k / rw100);
    return 0;
}
