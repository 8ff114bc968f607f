/*
 * Wraps a read-only connection as a StoreReader: the constructor checks the schema once and keeps
 * its version, Rows passes straight to the connection, and Each builds the records query with the
 * connection's own placeholders and decodes each row.
 */
#include "collect/store_reader.h"

#include "collect/sql_store.h"
#include "collect/store_schema.h"

namespace rivo::collect {
namespace {

class SqlReader final : public StoreReader {
 public:
  explicit SqlReader(std::unique_ptr<SqlConnection> c) : c_(std::move(c)) {
    try {
      version_ = schema::CheckReadable(*c_);
    } catch (const StoreError& e) {
      // The schema's own refusals name the store already.
      const std::string why = e.what();
      // A message that already starts with the store's name is passed on as it is, so the name is
      // not given twice.
      throw StoreError(why.rfind(c_->Shown(), 0) == 0 ? why : c_->Shown() + " is not a record store (" + why + ")");
    }
  }

  std::string Placeholder(int n) const override { return c_->Placeholder(n); }
  int SchemaVersion() const override { return version_; }

  void Rows(const std::string& query, const std::vector<std::string>& params,
            const std::function<bool(const Row&)>& each) override {
    c_->Rows(query, params, each);
  }

 private:
  std::unique_ptr<SqlConnection> c_;
  int version_ = 0;
};

}  // namespace

void StoreReader::Each(const RecordFilter& filter, const std::function<bool(const StoredRecord&)>& each) {
  // Placeholder is virtual, so the one query text works on either database.
  const sql::Query query = sql::SelectRecords(filter, [this](int n) { return Placeholder(n); });
  Rows(query.text, query.params, [&](const Row& row) { return each(sql::RecordFromRow(row)); });
}

std::unique_ptr<StoreReader> OpenStoreReader(const std::string& location) {
  return std::make_unique<SqlReader>(Connect(location, Access::kRead));
}

}  // namespace rivo::collect
