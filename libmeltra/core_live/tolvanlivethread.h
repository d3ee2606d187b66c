#pragma once
// The live source of a Tolvan device (transport 1): each stream has its own
// connection, whose state the open waits for; every media start asks for a
// key frame.
#include "core_live/devicelivethread.h"
#include "meltra_global.h"

class MELTRA_EXPORT TolvanLiveThread : public DeviceLiveThread {
    Q_OBJECT

public:
    explicit TolvanLiveThread(QObject* parent = nullptr);

public slots:
    void stop() override;
    void closeVideo() override;

private:
    static const Profile profile;
};
