#include "tools/cli/quietlog.h"

#include <QString>
#include <QtGlobal>

#include <cstring>

namespace {

struct Noise
{
    const char *categoryPrefix; // "" for any category
    const char *text;           // a part of the message
};

// What a headless, silent run says that is not the user's concern.
const Noise kNoise[] = {
    // No XDG_RUNTIME_DIR, or one with other permissions: Qt falls back to a folder of its own.
    {"", "QStandardPaths: "},
    // No sound server: the tool mutes everything it plays.
    {"", "PulseAudioService: "},
    {"qt.multimedia", "Failed to connect: Connection refused"},
    {"qt.multimedia", "Could not open audio device"},
    {"qt.multimedia", "Could not open resource for writing"},
    // No GPU: video pictures are converted on the processor, as they must be for a file anyway.
    {"", "No RHI backend"},
    // Scripts the platform's fonts lack features for fall back to other fonts.
    {"", "OpenType support missing for"},
    // A picture above the decoding limit: the tool names the layer and the picture itself.
    {"qt.gui.imageio", "exceeds the current allocation limit"},
    // The offscreen platform has no window manager to tell.
    {"", "This plugin does not support"},
};

QtMessageHandler previous = nullptr;

void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtFatalMsg && isToolkitNoise(context.category, message))
        return;
    previous(type, context, message);
}

} // namespace

bool isToolkitNoise(const char *category, const QString &message)
{
    const char *c = category ? category : "default";
    for (const Noise &n : kNoise) {
        if (std::strncmp(c, n.categoryPrefix, std::strlen(n.categoryPrefix)) == 0 &&
            message.contains(QLatin1String(n.text)))
            return true;
    }
    return false;
}

void installQuietLog()
{
    previous = qInstallMessageHandler(handler);
}
