#include "engine/SimLedgerRepository.h"
#include "store/CallRepository.h"
#include "store/Database.h"
#include "store/InboxRepository.h"
#include "store/OutboxRepository.h"
#include "store/Query.h"
#include "store/Schema.h"
#include "store/SettingsRepository.h"
#include "store/SqlDialect.h"
#include "support/BackendTest.h"
#include "support/SqlColumn.h"
#include "testservers/PostgresServer.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSysInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <thread>

using namespace parlix;
using parlix::test::BackendTest;
using parlix::test::TempDatabase;

namespace {

qint64 count(const QSqlDatabase &db, const QString &table, const QString &where = {}, const QVariantList &values = {})
{
    return sql::scalar(db, "SELECT COUNT(*) FROM " + table + (where.isEmpty() ? QString() : " WHERE " + where), values)
        .value();
}

const QDateTime kWhen(QDate(2026, 12, 5), QTime(9, 0));

// The store's statements, run on SQLite and on PostgreSQL alike.
class Store : public BackendTest
{
};
PARLIX_ON_BOTH_BACKENDS(Store);

} // namespace

// The tables the program and older databases share start empty, except the one settings row
// that makes a new database work: receive and send every 10 s through the modem.
TEST_P(Store, NewDatabaseStartsEmptyButForTheDefaultTimerRow)
{
    const QSqlDatabase db = t.db();
    for (const char *table :
         {"Message_InBox", "Message_OutBox", "MissedCallStatistics", "SMS_AutoReply", "SMS_AutoReplySettings",
          "AutoReply_OnMissedCall", "ModemSettings", "WebMailToSMS_POP3Settings", "WebMailToSMS_MessagesReceived",
          "SMS_UserAccounts", "Country", "State", "UserDetails"})
        EXPECT_EQ(test::column(db, QStringLiteral("SELECT COUNT(*) FROM ") + table), QStringList{"0"}) << table;

    EXPECT_EQ(test::column(db, "SELECT ReceiveAllMessagesTime||'/'||SendAllMessagesTime||'/'||EnableReceiveTimer||'/'||"
                               "EnableSendTimer||'/'||SMSDeliveryMedia||'/'||SIMCardDeliveryMode FROM Timer_Setting"),
              QStringList{"10/10/1/1/MODEM/DIRECT DELIVER"});
}

TEST(NewDatabase, IsPrivateToItsOwnerAndReopensWithoutChange)
{
    TempDatabase t;
    struct stat st = {};
    ASSERT_EQ(::stat(t.path().toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    auto again = t.conn().openAnother();
    ASSERT_TRUE(again.ok()) << again.error().toStdString();
    EXPECT_EQ(count(again.value()->db(), "Timer_Setting"), 1);
    EXPECT_EQ(sql::firstRow(again.value()->db(), "PRAGMA journal_mode").value()->first().toString(), "wal");
}

TEST(OpenFailures, NameTheCause)
{
    QTemporaryDir dir;
    const auto fails = [](const QString &path) {
        auto r = DbConnection::open(path);
        EXPECT_FALSE(r.ok());
        return r.ok() ? QString() : r.error();
    };
    EXPECT_TRUE(fails(dir.filePath("missing/Parlix.db")).contains("does not exist"));
    EXPECT_TRUE(fails(dir.path()).contains("not a file"));

    QFile junk(dir.filePath("junk.db"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    EXPECT_TRUE(fails(junk.fileName()).contains("not a database")) << fails(junk.fileName()).toStdString();

    auto existingOnly = DbConnection::open(dir.filePath("none.db"), DbConnection::Mode::ExistingOnly);
    EXPECT_FALSE(existingOnly.ok());
    EXPECT_FALSE(QFile::exists(dir.filePath("none.db")));
}

// A PostgreSQL address is refused with the cause, never echoing a password put in it; the
// password comes from PGPASSWORD (as every PostgreSQL run of these suites shows).
TEST(PostgresAddress, IsRefusedWithTheCauseAndWithoutItsPassword)
{
    auto server = test::PostgresServer::shared();
    ASSERT_TRUE(server) << server.error().toStdString();
    auto empty = server.value()->createDatabase();
    ASSERT_TRUE(empty) << empty.error().toStdString();
    const auto create = DbConnection::Mode::CreateIfMissing;
    const std::tuple<QString, const char *, DbConnection::Mode> cases[] = {
        {"postgresql://u:secret@127.0.0.1:1/db", "PGPASSWORD or ~/.pgpass", create},
        {"postgresql://u@127.0.0.1:1/db?password=secret", "PGPASSWORD or ~/.pgpass", create},
        {"postgresql://u@127.0.0.1:1/", "names no database", create},
        {"postgresql://u@127.0.0.1:1/db", "Connection refused", create}, // nobody listens on port 1
        {empty.value(), "holds no Parlix tables", DbConnection::Mode::ExistingOnly},
    };
    for (const auto &[address, cause, mode] : cases) {
        auto r = DbConnection::open(address, mode);
        ASSERT_FALSE(r.ok()) << address.toStdString();
        EXPECT_TRUE(r.error().contains(cause)) << r.error().toStdString();
        EXPECT_FALSE(r.error().contains("secret")) << r.error().toStdString();
    }
    // The address's options reach every connection opened after the first.
    auto withOptions = DbConnection::open(empty.value() + "?sslmode=disable&connect_timeout=5");
    ASSERT_TRUE(withOptions) << withOptions.error().toStdString();
    EXPECT_TRUE(withOptions.value()->openAnother().value()->path().endsWith("?sslmode=disable&connect_timeout=5"));
    server.value()->dropDatabase(empty.value());
}

TEST_P(Store, RefusesADatabaseFromANewerProgram)
{
    ASSERT_TRUE(sql::setSchemaVersion(t.db(), DbConnection::schemaVersion() + 1));
    auto r = DbConnection::open(t.path());
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().contains("newer Parlix")) << r.error().toStdString();
}

// Takes a new database back to before the stations step.
void undoStationsStep(const TempDatabase &t)
{
    for (const char *statement :
         {"DROP TABLE Stations", "DROP INDEX ix_outbox_lease", "ALTER TABLE Message_OutBox DROP COLUMN ClaimedBy",
          "ALTER TABLE Message_OutBox DROP COLUMN LeaseExpiresOn", "ALTER TABLE Message_OutBox DROP COLUMN ClaimMedium",
          "ALTER TABLE Message_OutBox DROP COLUMN SentBy", "ALTER TABLE Message_InBox DROP COLUMN ReceivedBy",
          "ALTER TABLE ModemSettings DROP COLUMN Station"})
        t.exec(QString::fromLatin1(statement));
}

// Takes a new database back to before the PDU step (tables and columns it adds).
void undoPduStep(const TempDatabase &t)
{
    undoStationsStep(t);
    for (const char *statement :
         {"DROP TABLE Message_OutBox_Parts", "DROP TABLE Message_InBox_Parts",
          "ALTER TABLE ModemSettings DROP COLUMN SMSFormat",
          "ALTER TABLE ModemSettings DROP COLUMN IsDeliveryReportRequested",
          "ALTER TABLE ModemSettings DROP COLUMN PartsWaitHours", "ALTER TABLE Message_OutBox DROP COLUMN ReportStatus",
          "ALTER TABLE Message_OutBox DROP COLUMN ReportDatetime",
          // and the POP3 columns of the step after it
          "ALTER TABLE WebMailToSMS_POP3Settings DROP COLUMN IsPOP3ClearTextLoginAllowed",
          "ALTER TABLE WebMailToSMS_POP3Settings DROP COLUMN MaxEmailSizeKB"})
        t.exec(QString::fromLatin1(statement));
}

// A version 3 database holding an operator's modem and SMTP settings: its modem stays in text
// mode while rows written later without the format mean PDU, and the clear-text login is off.
TEST_P(Store, OlderDatabaseKeepsItsSettingsThroughTheUpgrade)
{
    undoPduStep(t);
    t.exec(QStringLiteral("ALTER TABLE Timer_Setting DROP COLUMN IsSMTPClearTextLoginAllowed"));
    t.exec(QStringLiteral("UPDATE Timer_Setting SET SMSSMTPServer='mail.example', IsSMSSMTPAuthenticationRequired=1"));
    t.exec(QStringLiteral("INSERT INTO ModemSettings (CommPortNo, CharacterSet) VALUES ('COM3', 'GSM')"));
    ASSERT_TRUE(sql::setSchemaVersion(t.db(), 3));
    auto upgraded = t.conn().openAnother();
    ASSERT_TRUE(upgraded.ok()) << upgraded.error().toStdString();
    const QSqlDatabase db = upgraded.value()->db();
    EXPECT_EQ(sql::schemaVersion(db).value(), DbConnection::schemaVersion());
    ASSERT_TRUE(sql::run(db, QStringLiteral("INSERT INTO ModemSettings (CommPortNo) VALUES ('COM4')")).ok());
    EXPECT_EQ(test::column(db, "SELECT CommPortNo||'='||SMSFormat FROM ModemSettings ORDER BY CommPortNo"),
              (QStringList{"COM3=TEXT", "COM4=PDU"}));
    EXPECT_EQ(test::column(db, "SELECT SMSSMTPServer||'/'||IsSMSSMTPAuthenticationRequired||'/'||"
                               "IsSMTPClearTextLoginAllowed FROM Timer_Setting"),
              QStringList{"mail.example/1/0"});
}

TEST_P(Store, TextsRoundTripExactlyAsGiven)
{
    InboxRepository inbox(t.db());
    OutboxRepository outbox(t.db());
    const QDateTime when = kWhen;
    const QStringList texts = {
        "He said \"hi\" and it's fine",
        "line one\r\nline two\nthree",
        "Привет, 你好, नमस्ते, ελληνικά €£@[]",
        "'; DROP TABLE Message_InBox; --",
        "",
    };
    for (const QString &text : texts) {
        auto id = inbox.insert("+919876543210", text, when);
        ASSERT_TRUE(id.ok()) << id.error().toStdString();
        EXPECT_EQ(inbox.find(id.value())->message, text);
        EXPECT_EQ(inbox.find(id.value())->inboxDateTime, when);

        auto oid = outbox.insertPending("O'Brien \"x\"", text, when, "Desk \"A\"");
        ASSERT_TRUE(oid.ok());
        auto orow = outbox.find(oid.value());
        EXPECT_EQ(orow->message, text);
        EXPECT_EQ(orow->recipientMobileNo, "O'Brien \"x\"");
        EXPECT_EQ(orow->smsFromName, "Desk \"A\"");
    }
    EXPECT_EQ(count(t.db(), "Message_InBox"), texts.size());
}

// A number search must use an index, or a large inbox is scanned row by row: the expression
// index of the last ten digits, and for a part of a number the trigram index (an FTS5 table on
// SQLite, pg_trgm on PostgreSQL).
TEST_P(Store, NumberSearchesUseTheirIndexes)
{
    // The number typed, and the index SQLite and PostgreSQL use for it.
    const std::tuple<const char *, const char *, const char *> cases[] = {
        {"+449876543210", "ix_inbox_sender10", "ix_inbox_sender10"},
        {"98765", "Message_InBox_Numbers", "ix_inbox_sender_trgm"},
    };
    if (onPostgres())
        t.exec("SET enable_seqscan = off"); // a few rows would be read whole otherwise
    for (const auto &[typed, sqliteIndex, postgresIndex] : cases) {
        const sql::NumberMatch match =
            sql::numberMatch(t.db(), "SenderMobileNo", typed, "InBox_Id", "Message_InBox_Numbers");
        QString query = QStringLiteral("SELECT COUNT(*) FROM Message_InBox WHERE ") + match.condition;
        // EXPLAIN cannot be prepared on PostgreSQL: the value is written into the text.
        query.replace('?', "'" + match.value.toString() + "'");
        QSqlQuery plan(t.db());
        ASSERT_TRUE(plan.exec((onPostgres() ? "EXPLAIN " : "EXPLAIN QUERY PLAN ") + query)) << typed;
        QString detail;
        while (plan.next())
            detail += plan.value(onPostgres() ? 0 : 3).toString();
        EXPECT_TRUE(detail.contains(onPostgres() ? postgresIndex : sqliteIndex, Qt::CaseInsensitive))
            << typed << ": " << detail.toStdString();
    }
}

TEST_P(Store, OutboxClaimAndStatusTransitions)
{
    OutboxRepository outbox(t.db());
    const QDateTime lease = kWhen.addSecs(300);
    const auto claimOne = [&](qint64 after = 0) {
        auto rows = outbox.claimWaiting(QStringLiteral("here"), lease, 1, after);
        return rows && !rows->isEmpty() ? rows->first().id : qint64(-1);
    };
    const qint64 a = outbox.insertPending("111", "a", kWhen).value();
    const qint64 b = outbox.insertPending("222", "b", kWhen).value();
    const qint64 c = outbox.insertPending("333", "c", kWhen).value();
    t.exec("UPDATE Message_OutBox SET DeliveryStatus=NULL WHERE Outbox_Id=?", {b});
    t.exec("UPDATE Message_OutBox SET DeliveryStatus='' WHERE Outbox_Id=?", {c});
    EXPECT_EQ(outbox.waitingExtent()->second, 3); // empty and null both mean waiting

    EXPECT_EQ(claimOne(), a); // oldest first
    EXPECT_EQ(outbox.waitingExtent()->second, 2);
    EXPECT_EQ(outbox.countUndelivered().value(), 3); // "SENDING" still counts until delivered

    ASSERT_TRUE(outbox.markSent(a, kWhen.addSecs(5)));
    EXPECT_EQ(outbox.countUndelivered().value(), 2);

    ASSERT_TRUE(outbox.markFaultyNumber(b));
    t.exec("DELETE FROM Message_OutBox WHERE Outbox_Id=?", {c});
    EXPECT_EQ(claimOne(), -1); // parked rows are not sent; deleted ones are gone

    const qint64 d = outbox.insertPending("444", "d", kWhen).value();
    ASSERT_EQ(claimOne(), d);
    EXPECT_EQ(claimOne(), -1); // already claimed
    EXPECT_EQ(outbox.resetSending().value(), 1);
    EXPECT_EQ(claimOne(), d);
}

TEST_P(Store, MissedCallCountCoversTheWholeDayOnly)
{
    CallRepository calls(t.db());
    const QDate day(2026, 12, 5);
    calls.insert("1", QDateTime(day, QTime(0, 0, 0)), true);
    calls.insert("2", QDateTime(day, QTime(23, 59, 30)), true);
    calls.insert("3", QDateTime(day, QTime(12, 0, 0)), false);
    calls.insert("4", QDateTime(day.addDays(-1), QTime(23, 59, 59)), true);
    calls.insert("5", QDateTime(day.addDays(1), QTime(0, 0, 0)), true);
    EXPECT_EQ(calls.countMissedOn(day).value(), 2);
}

TEST_P(Store, SettingsRowSaveAddsTheRowWhenMissingAndUpdatesInPlace)
{
    SettingsRepository repo(t.db());
    EXPECT_FALSE(repo.modemSettings().value().has_value());
    ASSERT_TRUE(repo.saveSingleRow("ModemSettings", {{"CommPortNo", "/dev/ttyUSB0"}, {"BitsPerSecond", 9600}}));
    ASSERT_TRUE(repo.saveSingleRow("ModemSettings", {{"BitsPerSecond", 115200}}));
    EXPECT_EQ(test::column(t.db(), "SELECT CommPortNo||'/'||BitsPerSecond FROM ModemSettings"),
              QStringList{"/dev/ttyUSB0/115200"});

    EXPECT_FALSE(repo.saveSingleRow("Message_InBox", {{"Message", "x"}}));
    EXPECT_FALSE(repo.saveSingleRow("ModemSettings", {{"Parity=1;--", "x"}}));
}

TEST_P(Store, NumberSearchForAPartFollowsInsertsUpdatesAndDeletes)
{
    InboxRepository inbox(t.db());
    const qint64 a = inbox.insert("+919876543210", "a", kWhen).value();
    const qint64 b = inbox.insert("+441234598765", "b", kWhen).value();
    inbox.insert("5550000", "c", kWhen);
    const auto found = [&](const QString &part) { return inbox.count({false, part}).value(); };

    EXPECT_EQ(found("98765"), 2);
    EXPECT_EQ(found("555"), 1);
    EXPECT_EQ(found("00"), 1); // too short for the index: still a plain contains match
    EXPECT_EQ(found("+44"), 1);

    ASSERT_TRUE(inbox.remove(b));
    EXPECT_EQ(found("98765"), 1);
    t.exec("UPDATE Message_InBox SET SenderMobileNo='7778889990' WHERE InBox_Id=?", {a});
    EXPECT_EQ(found("98765"), 0);
    EXPECT_EQ(found("8889"), 1);

    OutboxRepository outbox(t.db());
    outbox.insertPending("+12025550123", "x", kWhen);
    EXPECT_EQ(outbox.count({OutboxFolder::Waiting, QStringLiteral("5550")}).value(), 1);
}

// Two stations claim the same outbox at once, each on its own connection and thread: every row
// is claimed exactly once, by the station it names.
TEST_P(Store, StationsRacingForTheOutboxClaimEachRowOnce)
{
    OutboxRepository outbox(t.db());
    ASSERT_TRUE(t.db().transaction());
    for (int i = 0; i < 120; ++i)
        outbox.insertPending(QString::number(1000 + i), "x", kWhen);
    ASSERT_TRUE(t.db().commit());

    std::map<QString, QList<qint64>> claimed;
    std::vector<std::thread> stations;
    std::mutex lock;
    for (const QString station : {"north", "south"}) {
        stations.emplace_back([&, station] {
            auto conn = DbConnection::open(t.path(), DbConnection::Mode::ExistingOnly);
            if (!conn)
                return;
            OutboxRepository mine(conn.value()->db());
            for (;;) {
                auto rows = mine.claimWaiting(station, kWhen.addSecs(60), 7);
                if (!rows || rows->isEmpty())
                    break;
                const std::lock_guard<std::mutex> held(lock);
                for (const OutboxRow &r : rows.value())
                    claimed[station] << r.id;
            }
        });
    }
    for (std::thread &s : stations)
        s.join();
    QList<qint64> all = claimed["north"] + claimed["south"];
    std::sort(all.begin(), all.end());
    ASSERT_EQ(all.size(), 120);
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()); // no row twice
    for (const auto &[station, ids] : claimed) {
        for (qint64 id : ids)
            ASSERT_EQ(outbox.find(id)->claimedBy, station) << id;
    }
    EXPECT_TRUE(outbox.claimWaiting("north", kWhen, 5)->isEmpty());
}

// A lease that runs out sends the row back to waiting unless the modem may have sent it; a
// station whose lease ran out cannot send the row any more.
TEST_P(Store, ExpiredLeasesFollowTheMediumOfTheClaim)
{
    OutboxRepository outbox(t.db());
    QList<qint64> ids;
    for (int i = 0; i < 5; ++i)
        ids << outbox.insertPending(QString::number(i), "x", kWhen).value();
    ASSERT_EQ(outbox.claimWaiting("north", kWhen.addSecs(30), 4)->size(), 4);
    ASSERT_TRUE(outbox.holdForSending(ids[0], "north", claim::kModem, kWhen.addSecs(30)).value());
    ASSERT_TRUE(outbox.holdForSending(ids[1], "north", claim::kSmtp, kWhen.addSecs(30)).value());
    ASSERT_TRUE(outbox.holdForSending(ids[3], "north", claim::kModem, kWhen.addSecs(90)).value());
    EXPECT_FALSE(outbox.holdForSending(ids[2], "south", claim::kModem, kWhen.addSecs(30)).value());

    const ExpiredLeases expired = outbox.expireLeases(kWhen.addSecs(60)).value();
    EXPECT_EQ(expired.returnedToWaiting, 2); // the SMTP row and the one without a medium
    EXPECT_EQ(expired.leftSending, 1);
    EXPECT_EQ(test::column(t.db(), "SELECT COALESCE(DeliveryStatus,'')||'/'||COALESCE(ClaimedBy,'') FROM "
                                   "Message_OutBox ORDER BY Outbox_Id"),
              (QStringList{"SENDING/north", "/", "/", "SENDING/north", "/"}));
    EXPECT_EQ(outbox.claimWaiting("south", kWhen.addSecs(120), 10)->size(), 3);
    EXPECT_FALSE(outbox.holdForSending(ids[1], "north", claim::kSmtp, kWhen.addSecs(120)).value());
    ASSERT_TRUE(outbox.markSent(ids[3], kWhen.addSecs(70)));
    EXPECT_EQ(outbox.find(ids[3])->sentBy, "north");
    EXPECT_EQ(outbox.expireLeases(kWhen.addSecs(600))->leftSending, 0); // a parked row is left alone
}

// A database from before stations becomes one station, named after the host, that received,
// sent and holds what it did.
TEST_P(Store, OlderDatabaseBecomesTheStationOfItsHost)
{
    undoStationsStep(t);
    OutboxRepository(t.db()).insertPending("1", "sending", kWhen);
    t.exec("UPDATE Message_OutBox SET DeliveryStatus='SENDING'");
    t.exec("INSERT INTO Message_InBox (SenderMobileNo,SenderId,Message,InboxDateTime,IsRead) "
           "VALUES ('2',0,'in','2026-12-05 09:00:00',0)");
    t.exec("INSERT INTO ModemSettings (CommPortNo) VALUES ('/dev/ttyUSB0')");
    t.exec("INSERT INTO SIM_StoredMessages (MessageKey,InBox_Id) VALUES ('1\x1f+44\x1fhi',1)");

    ASSERT_TRUE(sql::setSchemaVersion(t.db(), schema::versionOfStepWith("CREATE TABLE Stations") - 1));
    auto upgraded = t.conn().openAnother();
    ASSERT_TRUE(upgraded.ok()) << upgraded.error().toStdString();
    const QSqlDatabase db = upgraded.value()->db();
    const QString host = QSysInfo::machineHostName();
    for (const auto &[table, column] : {std::pair{"Stations", "StationName"},
                                        {"Message_OutBox", "ClaimedBy"},
                                        {"Message_InBox", "ReceivedBy"},
                                        {"ModemSettings", "Station"}})
        EXPECT_EQ(count(db, table, QString(column) + "=?", {host}), 1) << table;
    EXPECT_TRUE(SimLedgerRepository(db, host).isStored("1\x1f+44\x1fhi").value());
}

// Each station its own modem row: a row without a station serves those without one, and becomes
// the first saver's. (Each its own SIM ledger too: tests/app/stations.py.)
TEST_P(Store, StationsKeepTheirOwnModemRow)
{
    t.exec("INSERT INTO ModemSettings (CommPortNo,BitsPerSecond) VALUES ('/dev/shared',9600)");
    EXPECT_EQ(SettingsRepository(t.db(), "west").modemSettings()->value().value("CommPortNo"), "/dev/shared");
    ASSERT_TRUE(SettingsRepository(t.db(), "north").saveSingleRow("ModemSettings", {{"CommPortNo", "/dev/north"}}));
    ASSERT_TRUE(SettingsRepository(t.db(), "north").saveSingleRow("ModemSettings", {{"DataBits", 7}}));
    ASSERT_TRUE(SettingsRepository(t.db(), "south").saveSingleRow("ModemSettings", {{"CommPortNo", "/dev/south"}}));
    EXPECT_EQ(test::column(t.db(), "SELECT Station||':'||CommPortNo||'/'||COALESCE(BitsPerSecond,0)||'/'||"
                                   "COALESCE(DataBits,0) FROM ModemSettings ORDER BY Station"),
              (QStringList{"north:/dev/north/9600/7", "south:/dev/south/0/0"}));
    for (const QString station : {"north", "south"}) {
        EXPECT_EQ(SettingsRepository(t.db(), station).modemSettings()->value().value("CommPortNo"),
                  QVariant("/dev/" + station));
    }
}

// The counts PostgreSQL keeps by trigger (the whole inbox, its unread messages, the sent items)
// agree with a count of the rows after every kind of change, one row or many at a time, also
// once their rows of changes have been folded into one.
TEST_P(Store, KeptCountsFollowInsertsReadsSentMarksAndDeletes)
{
    InboxRepository inbox(t.db());
    OutboxRepository outbox(t.db());
    OutboxQuery sent;
    sent.folder = OutboxFolder::Sent;
    const auto agree = [&](const char *after) {
        EXPECT_EQ(inbox.count({}).value(), count(t.db(), "Message_InBox")) << after;
        EXPECT_EQ(inbox.countUnread().value(), count(t.db(), "Message_InBox", "IsRead=0")) << after;
        EXPECT_EQ(outbox.count(sent).value(), count(t.db(), "Message_OutBox", "DeliveryDatetime IS NOT NULL")) << after;
    };
    QVector<qint64> in, out;
    for (int i = 0; i < 70; ++i) { // more rows of changes than are left unfolded
        in << inbox.insert(QString::number(i), "in", kWhen).value();
        out << outbox.insertPending(QString::number(i), "out", kWhen).value();
        ASSERT_TRUE(outbox.markSent(out.last(), kWhen, "north"));
    }
    agree("single inserts");
    t.exec("INSERT INTO Message_InBox (SenderMobileNo,SenderId,Message,InboxDateTime,IsRead) "
           "SELECT SenderMobileNo,0,Message,InboxDateTime,1 FROM Message_InBox");
    t.exec("INSERT INTO Message_OutBox (RecepId,RecipientMobileNo,Message,OutBoxDateTime) "
           "SELECT 0,RecipientMobileNo,Message,OutBoxDateTime FROM Message_OutBox");
    agree("bulk inserts");
    ASSERT_TRUE(inbox.markRead(in[0]));
    t.exec("UPDATE Message_InBox SET IsRead=0 WHERE InBox_Id>?", {in.last()});
    t.exec("UPDATE Message_OutBox SET DeliveryDatetime=OutBoxDateTime WHERE Outbox_Id>? AND Outbox_Id<?",
           {out.last(), out.last() + 10});
    agree("reads and sent marks");
    ASSERT_TRUE(inbox.remove({in[1], in[2]}));
    t.exec("DELETE FROM Message_InBox WHERE IsRead=0 AND InBox_Id>?", {in.last() + 5});
    t.exec("DELETE FROM Message_OutBox WHERE Outbox_Id<?", {out[5]});
    agree("deletes");
}

// A statement kept prepared still runs after another station changed its table (a newer
// program upgrading the schema): PostgreSQL refuses a kept plan whose columns changed.
TEST_P(Store, KeptStatementsOutliveAChangeToTheirTable)
{
    const QSqlDatabase db = t.db();
    t.exec("INSERT INTO Stations (StationName) VALUES ('north')");
    const auto before = sql::firstRow(db, "SELECT * FROM Stations");
    ASSERT_TRUE(before.ok());
    t.exec("ALTER TABLE Stations ADD COLUMN Note TEXT");
    const auto after = sql::firstRow(db, "SELECT * FROM Stations");
    ASSERT_TRUE(after.ok()) << after.error().toStdString();
    EXPECT_EQ(after.value()->size(), before.value()->size() + 1);
}
