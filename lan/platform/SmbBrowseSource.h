#pragma once

#include "DiscoverySource.h"

/**
 * Finds workgroups and their computers in the SMB browse lists that master browsers keep
 * (Samba servers, NAS boxes, older Windows networks), through libsmbclient: the workgroups
 * from the network's root, then the servers of each workgroup.
 *
 * The browse is anonymous: no credentials are asked for, sent or stored. Browse lists exist
 * only in SMB1, so SMB1 is allowed for this browse alone. libsmbclient's own logging is
 * silenced: where no master browser answers, the source adds nothing and says nothing.
 * Computers come without an address; the name resolution finds it.
 */
class SmbBrowseSource : public DiscoverySource
{
public:
    QString name() const override;

    /**
     * Blocking, timeoutMs milliseconds at most; gives what was found by then. The browse
     * itself runs on a thread of its own, since libsmbclient cannot be interrupted; one that
     * overstays ends by itself, and until then a new call waits for its turn within its own
     * time. Calls from several threads take turns.
     */
    QList<DiscoveredComputer> discover(int timeoutMs) override;
};
