#pragma once

#include <QString>

/**
 * What the LAN scan does to the window. The main window implements it; tests put a fake in its
 * place. Every call comes on the main thread.
 */
class ScanView
{
public:
    virtual ~ScanView() = default;

    /** Status bar panel 0: the scan's state and totals. */
    virtual void setScanStatus(const QString &text) = 0;
    /** Status bar panel 1: the own-computer line. */
    virtual void setOwnComputerLine(const QString &text) = 0;
    /** Enables or disables the tool bar's Refresh button. */
    virtual void setRefreshEnabled(bool enabled) = 0;
    /** Deletes every node of the computer tree. */
    virtual void clearTree() = 0;
    /** Adds a workgroup node at the end of the tree's top level. */
    virtual void addGroupNode(const QString &name) = 0;
    /** Adds a computer node at the end of the children of the last group node added. */
    virtual void addComputerNode(const QString &name) = 0;
    /** Expands every node of the tree. */
    virtual void expandTree() = 0;
};
