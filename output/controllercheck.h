#pragma once

#include "model/project.h"

#include <QHostAddress>
#include <QList>
#include <QString>

// What makes a show's controller list unfit to send: checked before sending starts (which refuses it) and shown in
// the matrix dialog while the list is edited. Disabled controllers are never checked: they are never sent.
namespace matrix {

// A numeric IPv4 (four decimal parts) or IPv6 address, spaces around ignored; names are never resolved. An
// IPv4-mapped IPv6 address gives the IPv4 address.
bool parseHost(const QString &text, QHostAddress *address);

// True when address is numeric and one of this machine's interface addresses now.
bool interfaceExists(const QString &address);

// The controller's name, or "Bộ điều khiển %1" by its place in the list (from 1) when it has none. Translated.
QString controllerName(const Project &project, int index);

// True for an IPv4 multicast host (224.0.0.0/4): sACN then sends each universe to its own group.
bool isMulticast(const QHostAddress &address);

// The first and last universe a controller's grid takes on the wire (Art-Net, sACN); last < first for DDP.
struct UniverseSpan
{
    int first = 0;
    int last = -1;
};
UniverseSpan universeSpan(const MatrixConfig &config);

struct ControllerProblem
{
    int controller = -1; // index in the list; -1 for the show as a whole
    QString text;        // translated, without the controller's name
};
// Every reason not to send, in list order.
QList<ControllerProblem> checkControllers(const Project &project);
// The problems as lines "name: text", for a message box or a command's error stream.
QString problemsText(const Project &project, const QList<ControllerProblem> &problems);

} // namespace matrix
