/*
 * Runs QtKeychain jobs as coroutines and falls back on secrets held in memory. write() stores in
 * memory first and then asks the keyring; read() asks the keyring first and uses memory when that
 * yields nothing. Both can change the session-only flag, which signals when it flips. The store
 * may be destroyed while a job runs, so they check a QPointer after the wait before touching
 * members.
 */
#include "secret_store.h"

#include "base/debug_log.h"

#include <QPointer>
#include <QCoro/QCoroSignal>
#include <qt6keychain/keychain.h>
#include <memory>

namespace {
// Jobs are deleted a loop turn after they finish: the coroutine resumes
// inside their finished signal.
struct LaterDelete
{
    void operator()(QKeychain::Job *job) const { job->deleteLater(); }
};
template<typename JobT> using JobPtr = std::unique_ptr<JobT, LaterDelete>;

template<typename JobT> JobPtr<JobT> makeJob(const QString &service, const QString &key)
{
    JobPtr<JobT> job(new JobT(service));
    // The JobPtr is the owner. A job deleting itself as well would be deleted twice, and its
    // result is still read after the signal.
    job->setAutoDelete(false);
    // Never the library's fallback to a plain file.
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}
} // namespace

SecretStore::SecretStore(QString service, QObject *parent) : QObject(parent), m_service(std::move(service)) {}

// The texts are taken by value because the coroutine outlives the call; references could dangle
// after the wait.
QCoro::Task<bool> SecretStore::write(QString key, QString secret)
{
    m_session.insert(key, secret);
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
    job->setTextData(secret);
    job->start();
    QPointer<SecretStore> self(this);
    co_await qCoro(job.get(), &QKeychain::Job::finished);
    const bool kept = job->error() == QKeychain::NoError;
    if (!self) // the keyring answered after the store went (the program is closing)
        co_return kept;
    if (!kept) // the key names the account, never the secret
        DebugLog::write(logPlatform(),
                        QStringLiteral("Secret for %1 kept for this session only: %2").arg(key, job->errorString()));
    setSessionOnly(!kept);
    co_return kept;
}

QCoro::Task<std::optional<QString>> SecretStore::read(QString key)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
    job->start();
    QPointer<SecretStore> self(this);
    co_await qCoro(job.get(), &QKeychain::Job::finished);
    // The job belongs to this coroutine, not to the store, so its result can still be returned.
    if (!self)
        co_return job->error() == QKeychain::NoError ? std::optional<QString>(job->textData()) : std::nullopt;
    if (job->error() == QKeychain::NoError) {
        m_session.insert(key, job->textData());
        co_return job->textData();
    }
    // A missing entry means the keyring answered, so it does not count as a failure. A successful
    // read leaves the flag as it is; only a successful write() clears it.
    if (job->error() != QKeychain::EntryNotFound)
        setSessionOnly(true);
    // Reached for a missing entry too, since a write() the keyring refused has left its secret
    // here.
    if (const auto kept = m_session.constFind(key); kept != m_session.constEnd())
        co_return *kept;
    co_return std::nullopt;
}

QCoro::Task<> SecretStore::remove(QString key)
{
    // Members are used only before the wait, so no QPointer is needed here.
    m_session.remove(key);
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
    job->start();
    co_await qCoro(job.get(), &QKeychain::Job::finished);
}

void SecretStore::setSessionOnly(bool only)
{
    if (m_sessionOnly == only)
        return;
    m_sessionOnly = only;
    emit sessionOnlyChanged();
}
