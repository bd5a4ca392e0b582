#pragma once

#include "remote/livecontrol.h"
#include "remote/remotesettings.h"

#include <QObject>

class OscServer;
class RemoteHttpServer;

// The remote control of one player: the OSC and HTTP servers over its live controls, and the live state pushed to
// whoever listens, checked once per frame tick.
class RemoteControl : public QObject
{
    Q_OBJECT
public:
    // control is not owned and must outlive this object or be replaced by setControl first.
    explicit RemoteControl(LiveControl *control, QObject *parent = nullptr);
    ~RemoteControl() override;

    // Starts both servers as settings say (stopping any running first). False with the reason when either cannot
    // listen; nothing then runs.
    bool start(const RemoteSettings &settings, QString *error);
    void stop();
    bool isRunning() const { return running; }
    const RemoteSettings &settings() const { return current; }
    // Moves the servers and their clients over to another player (the window rebuilt in another language).
    void setControl(LiveControl *control);

    RemoteHttpServer *http() const { return httpServer; }
    OscServer *osc() const { return oscServer; }

private:
    void tick();

    LiveControl *control;
    int tickKey = 0;
    RemoteSettings current;
    bool running = false;
    RemoteHttpServer *httpServer = nullptr;
    OscServer *oscServer = nullptr;
    LiveState last;
};
