// The record store (collect/store.h) over either database: the same statements, one
// transaction per commit. The natural key makes two collectors that read the same
// record store it once (ON CONFLICT DO NOTHING is safe against a concurrent insert of
// the same key).
#include "collect/sql_store.h"

#include "collect/store_schema.h"

namespace rivo::collect {
namespace {

// Builds every statement text once, in the connection's placeholder style, and reuses it for each
// call. The store owns its connection.
class SqlStore final : public RecordStore {
 public:
  explicit SqlStore(std::unique_ptr<SqlConnection> c) : c_(std::move(c)) {
    try {
      schema::Prepare(*c_);
    } catch (const StoreError& e) {
      // Schema failures are rethrown with the store named, as NamingTheStore words them.
      throw StoreError(NamingTheStore(*c_, e.what()));
    }
    const Placeholder placeholder = [this](int n) { return c_->Placeholder(n); };
    insert_ = sql::InsertRecord(placeholder);
    position_ = sql::UpsertPosition(placeholder);
    reposition_ = sql::RepositionRecord(placeholder);
    positions_ = sql::SelectPositions(placeholder);
    forget_ = sql::DeletePositions(placeholder);
    select_ = [placeholder](const RecordFilter& filter) { return sql::SelectRecords(filter, placeholder); };
  }

  std::map<int, std::string> Positions(const std::string& line, int machine) override {
    std::map<int, std::string> out;
    c_->Rows(positions_, {line, std::to_string(machine)}, [&](const Row& row) {
      // Column 0 is the position, converted with atoi; column 1 is its key text.
      out[std::atoi(row(0))] = row(1);
      return true;
    });
    return out;
  }

  int Commit(const std::vector<StoredRecord>& batch) override {
    // The whole batch shares one transaction. If any Run throws, the Transaction destructor rolls
    // back and nothing of the batch stays. `added` counts only rows the insert changed, so a
    // record it does not add counts 0.
    Transaction t(*c_);
    int added = 0;
    for (const StoredRecord& r : batch) {
      added += static_cast<int>(c_->Run(insert_, sql::ValuesOf(r)));
      const std::vector<SqlValue> place = {r.line, std::to_string(r.machine), std::to_string(r.position),
                                           RecordKey(r.text)};
      // The position upsert and the reposition statement take the same four values, in that order.
      c_->Run(position_, place);
      c_->Run(reposition_, place);
    }
    t.Commit();
    return added;
  }

  void ForgetPositions(const std::string& line, int machine) override {
    c_->Run(forget_, {line, std::to_string(machine)});
  }

  void MakeDurable() override { c_->MakeDurable(); }

  void Each(const RecordFilter& filter, const std::function<bool(const StoredRecord&)>& each) override {
    const sql::Query query = select_(filter);
    c_->Rows(query.text, query.params, [&](const Row& row) { return each(sql::RecordFromRow(row)); });
  }

 private:
  std::unique_ptr<SqlConnection> c_;
  std::string insert_, position_, reposition_, positions_, forget_;
  std::function<sql::Query(const RecordFilter&)> select_;
};

}  // namespace

// An rfind at position 0 is a starts-with test, so a message that already begins with the shown
// location is not prefixed again.
std::string NamingTheStore(const SqlConnection& c, const std::string& why) {
  // The schema's own refusals name the store already.
  return why.rfind(c.Shown(), 0) == 0 ? why : "cannot use the store " + c.Shown() + ": " + why;
}

std::unique_ptr<SqlConnection> Connect(const std::string& location, Access access) {
  return IsServerLocation(location) ? ConnectPostgres(location, access) : ConnectSqlite(location, access);
}

std::unique_ptr<RecordStore> OpenStore(const std::string& location) {
  return std::make_unique<SqlStore>(Connect(location, Access::kWrite));
}

}  // namespace rivo::collect
