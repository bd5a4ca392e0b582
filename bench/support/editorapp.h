#pragma once

#include "app/startup.h"

#include <QApplication>

#include <memory>

namespace bench {

// The application object of the benchmarks that drive widgets, styled and named as the editor's; pass it as a
// Setup's makeApplication. Header only: it needs Qt Widgets, which the shared support does not link.
inline std::unique_ptr<QGuiApplication> makeEditorApplication(int &argc, char **argv)
{
    auto app = std::make_unique<QApplication>(argc, argv);
    configureApplication(*app);
    return app;
}

} // namespace bench
