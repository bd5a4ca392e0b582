#include "remote/tokenstore.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <memory>
#include <optional>

namespace {

// Long enough for a store that asks the operator to unlock it; a store that never answers costs no more.
constexpr int kWaitMs = 30000;

const QString &key()
{
    static const QString k = QStringLiteral("remote-control-token");
    return k;
}

QString service()
{
    return QCoreApplication::applicationName().isEmpty() ? QStringLiteral("lumivane")
                                                         : QCoreApplication::applicationName();
}

struct MemoryStore
{
    bool available = false;
    QString token;
};
std::optional<MemoryStore> memory;

// Runs job to its end (or the time limit) and returns its error, with its text data in *text when it has some.
QKeychain::Error run(QKeychain::Job *job, QString *error, QString *text = nullptr)
{
    job->setInsecureFallback(false);
    job->setKey(key());
    // The job deletes itself when it finishes, even after the wait has given up on it.
    job->setAutoDelete(true);
    auto done = std::make_shared<bool>(false);
    auto result = std::make_shared<QKeychain::Error>(QKeychain::OtherError);
    auto message = std::make_shared<QString>(QStringLiteral("the password store did not answer"));
    auto data = std::make_shared<QString>();
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, job, [=](QKeychain::Job *finished) {
        *done = true;
        *result = finished->error();
        *message = finished->errorString();
        if (auto *reading = qobject_cast<QKeychain::ReadPasswordJob *>(finished))
            *data = reading->textData();
    });
    QObject::connect(job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(kWaitMs, &loop, &QEventLoop::quit);
    job->start();
    if (!*done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (error)
        *error = *message;
    if (text)
        *text = *data;
    return *done ? *result : QKeychain::OtherError;
}

} // namespace

namespace tokenstore {

Read read(QString *token, QString *error)
{
    if (memory) {
        if (!memory->available) {
            if (error)
                *error = QStringLiteral("no password store");
            return Read::NoStore;
        }
        *token = memory->token;
        return token->isEmpty() ? Read::NotFound : Read::Found;
    }
    QString text;
    const QKeychain::Error result = run(new QKeychain::ReadPasswordJob(service()), error, &text);
    if (result == QKeychain::EntryNotFound)
        return Read::NotFound;
    if (result != QKeychain::NoError)
        return Read::NoStore;
    *token = text;
    return text.isEmpty() ? Read::NotFound : Read::Found;
}

bool write(const QString &token, QString *error)
{
    if (memory) {
        if (!memory->available) {
            if (error)
                *error = QStringLiteral("no password store");
            return false;
        }
        memory->token = token;
        return true;
    }
    auto *job = new QKeychain::WritePasswordJob(service());
    job->setTextData(token);
    return run(job, error) == QKeychain::NoError;
}

void useMemoryStore(bool available)
{
    memory = MemoryStore{available, QString()};
}

} // namespace tokenstore
