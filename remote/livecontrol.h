#pragma once

#include <QImage>
#include <QList>
#include <QString>

#include <functional>

// What is on the wall right now, as a remote, a playlist or a headless player sees it. A plain record.
struct LiveState
{
    struct SceneEntry
    {
        QString id;
        QString name;
    };
    QList<SceneEntry> scenes;
    int program = -1;   // index into scenes, -1 when nothing is live
    int preview = -1;   // the scene being edited, -1 when there is none
    QString transition; // the show's own transition and its duration
    int transitionMs = 0;
    QString runningTransition;     // the transition in progress, empty when none runs
    double transitionProgress = 1; // 0 … 1 while one runs, 1 otherwise
    bool blackout = false;
    bool freeze = false;
    bool quickTextOn = false;
    QString quickText;
    QString quickTextEffect;
    int testPattern = 0; // 0 off, 1 cabinet grid, 2 red, 3 green, 4 blue, 5 white
    bool led = false;    // the LED output window is shown
    bool matrix = false; // the matrix is sending
    double fps = 0;      // frames per second the frame clock achieved over the last second

    bool operator==(const LiveState &other) const;
    bool operator!=(const LiveState &other) const { return !(*this == other); }
};

// The live controls of a player, without any widget: what its own buttons and shortcuts do, so that every other
// driver (remote control, playlists) acts exactly as the operator's hands would. Scene indexes count from 0.
// Live controls are never edits of the show. Every call runs on the GUI thread.
class LiveControl
{
public:
    virtual ~LiveControl() = default;

    // Takes scene index live; an empty transition means the show's own, ms < 0 the show's own duration. False
    // (nothing done) for an index outside the scene list.
    virtual bool takeScene(int index, const QString &transition, int ms) = 0;
    // Makes scene index the edited one (the preview); false for an index outside the list.
    virtual bool editScene(int index) = 0;
    // Takes the edited scene live with the show's transition, a cut or a fade.
    virtual void takeEdited() = 0;
    virtual void cut() = 0;
    virtual void fade() = 0;
    virtual void setBlackout(bool on) = 0;
    virtual void setFreeze(bool on) = 0;
    // Shows text over the program with the text effect; an empty effect keeps the chosen one.
    virtual void setQuickText(const QString &text, const QString &effect) = 0;
    virtual void clearQuickText() = 0;
    // 0 off, 1 … 5 the patterns of the test menu.
    virtual void setTestPattern(int code) = 0;
    // Shows or hides the LED output window.
    virtual void showLedOutput(bool on) = 0;
    // False with the reason when sending cannot start (bad address, no network).
    virtual bool setMatrixSending(bool on, QString *error) = 0;

    virtual LiveState liveState() const = 0;
    // A picture of scene index at about size, or a null image for an index outside the list.
    virtual QImage sceneThumbnail(int index, const QSize &size) = 0;

    // handler runs after every frame of the frame clock, where changes of the live state become visible. Returns a
    // key for removeTickHandler.
    int addTickHandler(std::function<void()> handler);
    void removeTickHandler(int key);

protected:
    // The implementer calls this at the end of every frame tick.
    void notifyTick();

private:
    struct Handler
    {
        int key;
        std::function<void()> run;
    };
    QList<Handler> handlers;
    int nextKey = 1;
};
