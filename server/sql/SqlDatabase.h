// Databases behind host/Queries.h: SQLite in a file, PostgreSQL by URL.
//
// A connection, its queries and its transaction belong to the thread that opened it; use on another thread
// raises. The host makes one TDatabasePool on its main thread before the workers start; each worker asks it
// for its connection and calls ReleaseThread when its work ends. Text goes through unchanged or is refused,
// never altered. Passwords stand in no message.
//
//     TDatabasePool Pool(u"sqlite3://orders.db", BaseFolder);
//     auto Query = Pool.Get().CreateSelectQuery();
//     Query->SetSQL(u"SELECT Customer FROM Orders WHERE ID = :ID");
//     Query->SetInteger(u"ID", 7);
//     Query->Open();
//     while (Query->Step()) Write(Query->FieldAsString(u"Customer"));

#pragma once

#include "host/Queries.h"
#include "server/sql/SqlEngine.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

namespace zutools::server {

/// Takes apart `sqlite3://FILE` (the rest is the path as it is, nothing is decoded; `:memory:` is a private
/// database of its connection) or `postgresql://user[:password]@host[:port]/name[?sslmode=MODE]` (parts are
/// percent-decoded, a host in [] is an IPv6 address). A relative FILE is put below `BaseFolder`; with none it
/// counts from the current folder.
/// @throws EDatabaseError that tells what is wrong and shows the right form; a password is not in it.
[[nodiscard]] TDatabaseUrl ParseDatabaseUrl(std::u16string_view Url, std::u16string_view BaseFolder = {});
/// The same URL with its file, when it has one, put below `BaseFolder`. @throws as ParseDatabaseUrl.
[[nodiscard]] std::u16string AbsoluteDatabaseUrl(std::u16string_view Url, std::u16string_view BaseFolder);

/// One connection. Select results may stay open while other statements run on it. RowsAffected is 0 for
/// statements other than INSERT, UPDATE, DELETE, REPLACE and MERGE.
///
/// A connection that breaks raises at the statement that notices it. Outside a transaction the next statement
/// connects anew; inside one, every statement and Commit raise until Rollback, so nothing runs outside the
/// transaction by mistake. Select queries that were open over the break raise at their next Step.
///
/// Transactions are started with StartTransaction only: BEGIN, COMMIT, ROLLBACK and their like as statements
/// raise (savepoints pass). On SQLite a transaction is a writing one from its start, so that it cannot fail
/// half-way because another one wrote. On PostgreSQL it reaches the server with its first statement.
///
/// What others hold is waited for, and a server for its answer, as long as TSqlTimeouts says; then the
/// statement raises, and a connection whose server was silent is lost.
class TSqlDatabase final : public TDatabase {
public:
    /// Connects. A SQLite file is made when it is absent; its folder must be there.
    /// @throws EDatabaseError that names the database and holds the driver's own text.
    explicit TSqlDatabase(TDatabaseUrl Url, const TSqlTimeouts& Timeouts = {});
    ~TSqlDatabase() override;
    TSqlDatabase(const TSqlDatabase&) = delete;
    TSqlDatabase& operator=(const TSqlDatabase&) = delete;

    [[nodiscard]] const TSqlEngine& Engine() const;
    /// The URL without its password.
    [[nodiscard]] const std::u16string& DisplayUrl() const;
    [[nodiscard]] bool InTransaction() const override;
    [[nodiscard]] const TSqlTimeouts& Timeouts() const;
    /// From the next statement on. TSqlTimeouts::Connect is that of the next connection.
    void SetTimeouts(const TSqlTimeouts& Timeouts);
    /// How often this connection's database was asked and its answer waited for, since it was opened last.
    [[nodiscard]] std::uint64_t RoundTrips() const;
    /// See TSqlEngine::FindTables. One query.
    [[nodiscard]] std::vector<TSqlTable> FindTables(std::u16string_view Name);

    /// A table or view by the name that unquoted statements use; letter case of A to Z is ignored.
    [[nodiscard]] bool TableExists(std::u16string_view Table) override;
    [[nodiscard]] std::unique_ptr<TSelectQuery> CreateSelectQuery() override;
    [[nodiscard]] std::unique_ptr<TExecQuery> CreateExecQuery() override;
    void StartTransaction() override;
    /// A refused commit leaves the transaction open until Rollback.
    void Commit() override;
    void Rollback() override;

private:
    friend class TSchemaLock;
    class TConnection;
    class TSelect;
    class TExec;
    std::unique_ptr<TConnection> FConnection;
};

/// The calling thread's connection as one of this folder; null when there is none, or one of another kind.
[[nodiscard]] TSqlDatabase* SqlDatabaseOf(const TDatabaseOfThread& Database);

/// ParseDatabaseUrl and TSqlDatabase in one step.
[[nodiscard]] std::unique_ptr<TDatabase> OpenDatabase(std::u16string_view Url,
                                                      std::u16string_view BaseFolder = {});

/// One connection a thread, opened at the thread's first Get. Any thread may call. The pool outlives the
/// threads' work.
class TDatabasePool {
public:
    /// Checks the URL and loads the driver; connects to nothing yet. Makes a QCoreApplication when the
    /// process has none, so it is made on the main thread. `Confined` is TDatabaseUrl::Confined.
    /// @throws EDatabaseError as ParseDatabaseUrl does.
    explicit TDatabasePool(std::u16string_view Url, std::u16string_view BaseFolder = {},
                           const TSqlTimeouts& Timeouts = {}, bool Confined = false);
    ~TDatabasePool();
    TDatabasePool(const TDatabasePool&) = delete;
    TDatabasePool& operator=(const TDatabasePool&) = delete;

    /// The calling thread's connection. Blocks while it is opened; other threads do not wait for that.
    /// @throws EDatabaseError when it cannot be opened; the next call tries again.
    [[nodiscard]] TSqlDatabase& Get();
    /// Closes the calling thread's connection, rolling back what was not committed. Its queries must be gone.
    /// Nothing happens when it has none.
    void ReleaseThread();
    /// Whether the calling thread has a connection with an open transaction. Opens none.
    [[nodiscard]] bool InTransaction() const;
    /// Connections that are open now, of all threads.
    [[nodiscard]] std::size_t OpenConnections() const;
    /// The URL without its password.
    [[nodiscard]] std::u16string DisplayUrl() const { return FUrl.Display(); }

private:
    const TDatabaseUrl FUrl;
    const TSqlTimeouts FTimeouts;
    mutable std::mutex FMutex;
    std::unordered_map<std::thread::id, std::unique_ptr<TSqlDatabase>> FConnections; // guarded by FMutex
};

/// Makes the QCoreApplication that the drivers need, unless the process has one. It needs no event loop and
/// stays to the end of the process. The number format of the C library is left as it was.
void EnsureQtApplication();

} // namespace zutools::server
