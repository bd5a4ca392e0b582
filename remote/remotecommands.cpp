/*
 * Checks the arguments of remote commands and carries the commands out on a LiveControl, and turns
 * a LiveState into JSON. Arguments are tested first and the control is changed only when they
 * pass; what went wrong comes back as a CommandResult with an HTTP-style status, a message and,
 * where one argument is to blame, its field. Scenes are numbered from 1 here but from 0 in the
 * control and in LiveState, so this code shifts by one in both directions.
 */
#include "remote/remotecommands.h"

#include "model/limits.h"
#include "render/texteffects.h"
#include "render/transitions.h"

#include <QJsonArray>

CommandResult CommandResult::failed(int status, const QString &error, const QString &field)
{
    CommandResult r;
    r.status = status;
    r.error = error;
    r.field = field;
    return r;
}

namespace remotecommands {

namespace {

CommandResult checkScene(const LiveControl &control, int number)
{
    // The scene count is read from the control at each call, so a number is judged by the list as
    // it now stands. With three scenes, 1 to 3 pass, while 0 and 4 give 404.
    if (number < 1 || number > control.liveState().scenes.size())
        return CommandResult::failed(404, QStringLiteral("no scene %1").arg(number), QStringLiteral("scene"));
    return {};
}

QJsonValue sceneJson(const LiveState &state, int index)
{
    if (index < 0 || index >= state.scenes.size())
        return QJsonValue::Null;
    // The index is given from 1, so a client can send it back as the scene number of a command.
    return QJsonObject{{QStringLiteral("index"), index + 1},
                       {QStringLiteral("id"), state.scenes.at(index).id},
                       {QStringLiteral("name"), state.scenes.at(index).name}};
}

} // namespace

CommandResult takeScene(LiveControl &control, int number, const QString &transition, int ms)
{
    if (!transition.isEmpty() && !transitions::find(transition))
        return CommandResult::failed(400, QStringLiteral("unknown transition"), QStringLiteral("transition"));
    // Only the upper bound is tested: a negative ms means the show's own duration and is passed
    // on.
    if (ms > limits::kTransitionMaxMs)
        return CommandResult::failed(400, QStringLiteral("ms out of range 0-%1").arg(limits::kTransitionMaxMs),
                                     QStringLiteral("ms"));
    const CommandResult scene = checkScene(control, number);
    if (!scene.ok())
        return scene;
    control.takeScene(number - 1, transition, ms);
    return {};
}

CommandResult editScene(LiveControl &control, int number)
{
    const CommandResult scene = checkScene(control, number);
    if (!scene.ok())
        return scene;
    control.editScene(number - 1);
    return {};
}

CommandResult take(LiveControl &control)
{
    control.takeEdited();
    return {};
}

CommandResult cut(LiveControl &control)
{
    control.cut();
    return {};
}

CommandResult fade(LiveControl &control)
{
    control.fade();
    return {};
}

CommandResult setSwitch(LiveControl &control, const QString &which, bool on)
{
    if (which == QLatin1String("blackout"))
        control.setBlackout(on);
    else if (which == QLatin1String("freeze"))
        control.setFreeze(on);
    else if (which == QLatin1String("led"))
        control.showLedOutput(on);
    else if (which == QLatin1String("matrix")) {
        QString error;
        // The one switch that can fail by itself: the control supplies the reason, and 409 sets it
        // apart from the 400 and 404 for bad arguments.
        if (!control.setMatrixSending(on, &error))
            return CommandResult::failed(409, error, QStringLiteral("on"));
    } else {
        return CommandResult::failed(404, QStringLiteral("no switch %1").arg(which));
    }
    return {};
}

CommandResult setQuickText(LiveControl &control, const QString &text, const QString &effect)
{
    if (!effect.isEmpty() && !textfx::find(effect))
        return CommandResult::failed(400, QStringLiteral("unknown text effect"), QStringLiteral("effect"));
    if (text.size() > kQuickTextMax)
        return CommandResult::failed(400, QStringLiteral("text longer than %1").arg(kQuickTextMax),
                                     QStringLiteral("text"));
    // Text of nothing but spaces clears the overlay instead of showing a blank one; effect and
    // length are checked before this, so an unknown effect is refused even then.
    if (text.trimmed().isEmpty())
        control.clearQuickText();
    else
        control.setQuickText(text, effect);
    return {};
}

CommandResult clearQuickText(LiveControl &control)
{
    control.clearQuickText();
    return {};
}

CommandResult setTestPattern(LiveControl &control, int code)
{
    if (code < 0 || code > 5)
        return CommandResult::failed(400, QStringLiteral("pattern out of range 0-5"), QStringLiteral("pattern"));
    control.setTestPattern(code);
    return {};
}

QJsonObject stateJson(const LiveState &s)
{
    QJsonArray scenes;
    for (qsizetype i = 0; i < s.scenes.size(); ++i)
        scenes.append(sceneJson(s, int(i)));
    // running is null rather than an empty string when no transition is in progress.
    QJsonObject transition{{QStringLiteral("kind"), s.transition},
                           {QStringLiteral("ms"), s.transitionMs},
                           {QStringLiteral("running"), s.runningTransition.isEmpty() ? QJsonValue(QJsonValue::Null)
                                                                                     : QJsonValue(s.runningTransition)},
                           {QStringLiteral("progress"), s.transitionProgress}};
    // program and preview are null when their index lies outside the scene list. fps is rounded to
    // one decimal: 59.94 becomes 599.4, then 599, then 59.9.
    return QJsonObject{
        {QStringLiteral("program"), sceneJson(s, s.program)},
        {QStringLiteral("preview"), sceneJson(s, s.preview)},
        {QStringLiteral("transition"), transition},
        {QStringLiteral("blackout"), s.blackout},
        {QStringLiteral("freeze"), s.freeze},
        {QStringLiteral("quickText"), QJsonObject{{QStringLiteral("on"), s.quickTextOn},
                                                  {QStringLiteral("text"), s.quickText},
                                                  {QStringLiteral("effect"), s.quickTextEffect}}},
        {QStringLiteral("testPattern"), s.testPattern},
        {QStringLiteral("led"), s.led},
        {QStringLiteral("matrix"), s.matrix},
        {QStringLiteral("fps"), qRound(s.fps * 10) / 10.0},
        {QStringLiteral("scenes"), scenes},
    };
}

} // namespace remotecommands
