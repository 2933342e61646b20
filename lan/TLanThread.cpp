#include "TLanThread.h"

#include "LocalHost.h"
#include "ScanView.h"

#include <QCoreApplication>

#include <exception>

TLanThread *LanThread = nullptr;

TLanThread::Network TLanThread::systemNetwork()
{
    Network network;
    network.scan = [] {
        TLAN list;
        list.InitLAN();
        // A failed scan leaves the list empty, and the pass goes on the same way.
        list.ScanLAN();
        return list;
    };
    network.nameToIP = [](const QString &computerName) { return TLAN().NameToIP(computerName); };
    network.localAddress = [] { return LocalAddress(); };
    return network;
}

TLanThread::TLanThread(ScanView *view, Network network, QObject *parent)
    : QThread(parent), m_view(view), m_network(std::move(network))
{
    setObjectName(QStringLiteral("LAN scan"));
    // This object lives on the main thread, so the queued call runs the step there.
    connect(this, &TLanThread::stepPosted, this, &TLanThread::runPendingStep, Qt::QueuedConnection);
    // However the event loop ends, no step may reach the window after it.
    if (auto *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &TLanThread::abandon);
}

TLanThread::~TLanThread()
{
    {
        std::unique_lock lock(m_mutex);
        m_abandoned = true;
        m_finishing = true;
        m_view = nullptr;
        m_wake.notify_all();
        // QThread::wait() orders nothing that the thread sanitizer can see; this hand-shake
        // does, for everything the thread touched.
        if (isRunning())
            m_wake.wait(lock, [this] { return m_runEnded; });
    }
    wait();
}

bool TLanThread::refreshIfIdle()
{
    {
        std::unique_lock lock(m_mutex);
        if (m_scanning || m_abandoned)
            return false;
        m_scanning = true;
        m_wake.notify_all();
    }
    // The pass's first step is queued behind this call, so the tree is empty before it runs.
    m_view->clearTree();
    return true;
}

bool TLanThread::isScanning() const
{
    std::unique_lock lock(m_mutex);
    return m_scanning;
}

void TLanThread::abandon()
{
    std::unique_lock lock(m_mutex);
    m_abandoned = true;
    m_view = nullptr;
    m_wake.notify_all();
}

bool TLanThread::isAbandoned() const
{
    return abandoned();
}

bool TLanThread::abandoned() const
{
    std::unique_lock lock(m_mutex);
    return m_abandoned;
}

void TLanThread::run()
{
    runPasses();
    // Abandoned: sleep until the process ends rather than end the thread, so that no thread
    // teardown runs alongside the program's own. Only the destructor lets the thread go.
    std::unique_lock lock(m_mutex);
    while (!m_finishing)
        m_wake.wait(lock);
    m_runEnded = true;
    m_wake.notify_all();
}

void TLanThread::runPasses()
{
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            while (!m_scanning && !m_abandoned)
                m_wake.wait(lock);
            if (m_abandoned)
                return;
        }

        if (!synchronize(&TLanThread::ScanStarted))
            return;

        m_private = m_network.scan();
        if (abandoned())
            return;

        // FillTree gives the records away, so the names to resolve are taken now, in the
        // order in which the result step walks the list.
        m_resolved.clear();
        for (int i = 1; i <= m_private.GroupCount(); ++i) {
            const QString group = m_private.GroupName(i);
            const int count = m_private.CompCount(group);
            for (int k = 1; k <= count; ++k)
                m_resolved.emplace_back(m_private.CompName(group, k), QString());
        }

        if (!synchronize(&TLanThread::FillTree))
            return;

        if (!m_network.resolveOnMainThread) {
            for (auto &entry : m_resolved) {
                if (abandoned())
                    return;
                entry.second = m_network.nameToIP(entry.first);
            }
        }

        if (!synchronize(&TLanThread::ShowScanResult))
            return;
    }
}

bool TLanThread::synchronize(Step step)
{
    std::unique_lock lock(m_mutex);
    if (m_abandoned)
        return false;
    m_pendingStep = step;
    const quint64 ticket = ++m_stepPosted;
    // The step itself travels in members under the lock, not inside the queued call, so every
    // access to it is ordered by this lock.
    Q_EMIT stepPosted(QPrivateSignal());
    // abandon() wakes this wait too, so the end of the program never waits for a step.
    while (m_stepDone != ticket && !m_abandoned)
        m_wake.wait(lock);
    return !m_abandoned;
}

void TLanThread::runPendingStep()
{
    Step step = nullptr;
    quint64 ticket = 0;
    {
        std::unique_lock lock(m_mutex);
        if (m_abandoned || m_stepDone == m_stepPosted)
            return;
        step = m_pendingStep;
        ticket = m_stepPosted;
    }
    (this->*step)();
    std::unique_lock lock(m_mutex);
    m_stepDone = ticket;
    m_wake.notify_all();
}

void TLanThread::ScanStarted()
{
    LAN.FreeLAN();
    m_view->setScanStatus(QStringLiteral("Start LAN scanning..."));
    m_view->setRefreshEnabled(false);
}

void TLanThread::FillTree()
{
    LAN = std::move(m_private);
    for (int i = 1; i <= LAN.GroupCount(); ++i) {
        const QString group = LAN.GroupName(i);
        m_view->addGroupNode(group);
        const int count = LAN.CompCount(group);
        for (int k = 1; k <= count; ++k)
            m_view->addComputerNode(LAN.CompName(group, k));
    }
    m_view->expandTree();
}

void TLanThread::ShowScanResult()
{
    const int groups = LAN.GroupCount();
    int comps = 0;
    for (int i = 1; i <= groups; ++i)
        comps += LAN.CompCount(LAN.GroupName(i));
    m_view->setScanStatus(QStringLiteral("Total groups:%1; Total comps:%2").arg(groups).arg(comps));
    m_view->setRefreshEnabled(true);

    QString local;
    try {
        local = m_network.localAddress();
    } catch (const std::exception &) {
        // Without an own address nothing can match; the pass still ends normally.
    }

    // An empty address means "did not resolve" on both sides, never "this computer".
    QString line;
    size_t at = 0;
    for (int i = 1; i <= groups; ++i) {
        const QString group = LAN.GroupName(i);
        const int count = LAN.CompCount(group);
        for (int k = 1; k <= count; ++k, ++at) {
            const QString name = LAN.CompName(group, k);
            QString address;
            if (m_network.resolveOnMainThread)
                address = m_network.nameToIP(name);
            else if (at < m_resolved.size() && m_resolved[at].first == name)
                address = m_resolved[at].second;
            // The last match in list order wins.
            if (!address.isEmpty() && address == local)
                line = group + name + QStringLiteral(" - ") + local;
        }
    }
    if (!line.isEmpty())
        m_view->setOwnComputerLine(line);
    m_resolved.clear();

    // Idle from here on: a refresh that comes right after the button is enabled is not lost.
    std::unique_lock lock(m_mutex);
    m_scanning = false;
}
