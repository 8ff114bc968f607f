/*
 * Holds the console's fixed words in English and Chinese and picks between the two languages. Say
 * looks a word up by using its enum value as an index into one constant table. A compile-time
 * check keeps that table in step with the Word enum. PickLanguage reads an Accept-Language header
 * into the Language that Say and LanguageTag then take.
 */
#include "serve/labels.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace rivo::serve {
namespace {

// One table row: the word it stands for, kept only for the compile-time order check, and its two
// renderings.
struct Entry {
  Word word;
  const char* english;
  const char* chinese;
};

// clang-format off
constexpr Entry kWords[] = {
    {Word::kConsole,           "Site console",                   "站点控制台"},
    {Word::kOverview,          "Overview",                       "总览"},
    {Word::kRuns,              "Runs",                           "采集运行"},
    {Word::kLine,              "Line",                           "线路"},
    {Word::kMachine,           "Machine",                        "机号"},
    {Word::kRecords,           "Records",                        "记录数"},
    {Word::kAmount,            "Amount",                         "金额"},
    {Word::kNewestRecord,      "Newest record",                  "最新记录"},
    {Word::kLastCollected,     "Last collected",                 "最近采集"},
    {Word::kPositions,         "Positions",                      "记录位置"},
    {Word::kMissingPositions,  "Missing positions",              "缺失位置"},
    {Word::kStatus,            "Status",                         "状态"},
    {Word::kNeedsAttention,    "Needs attention",                "需要处理"},
    {Word::kOk,                "OK",                             "正常"},
    {Word::kNothingStored,     "nothing stored",                 "没有记录"},
    {Word::kNotInSite,         "not in the site file",           "不在站点文件中"},
    {Word::kCard,              "Card",                           "卡号"},
    {Word::kFrom,              "From",                           "开始日期"},
    {Word::kTo,                "To",                             "结束日期"},
    {Word::kFilter,            "Filter",                         "筛选"},
    {Word::kDownloadCsv,       "Download CSV",                   "下载 CSV"},
    {Word::kDownloadJsonLines, "Download JSON lines",            "下载 JSON lines"},
    {Word::kRecordedAt,        "Time",                           "时间"},
    {Word::kPosition,          "Position",                       "记录位置"},
    {Word::kLayout,            "Layout",                         "格式"},
    {Word::kRecordText,        "Record",                         "记录"},
    {Word::kCollectedAt,       "Collected",                      "采集时间"},
    {Word::kCollector,         "Collector",                      "采集机"},
    {Word::kOlder,             "Older",                          "更早"},
    {Word::kNewest,            "Newest",                         "最新"},
    {Word::kDailyChart,        "Records and amount per day",     "每日记录数和金额"},
    {Word::kCount,             "Count",                          "笔数"},
    {Word::kUndatedNote,       "records without a real date are not in the chart", "条记录日期无效，未计入图表"},
    {Word::kTotals,            "Totals",                         "合计"},
    {Word::kFirstRecord,       "First record",                   "最早记录"},
    {Word::kLastRecord,        "Last record",                    "最近记录"},
    {Word::kLogIn,             "Log in",                         "登录"},
    {Word::kLogOut,            "Log out",                        "退出"},
    {Word::kUser,              "User",                           "用户名"},
    {Word::kPassword,          "Password",                       "密码"},
    {Word::kWrongLogin,        "Wrong user or password.",        "用户名或密码错误。"},
    {Word::kWaitBeforeLogin,   "Too many failed logins: wait this many seconds before the next try:", "登录失败次数过多，请等待以下秒数后再试："},
    {Word::kNoRunHistory,      "This store keeps no run history yet: the console shows its records and positions.", "此存储尚无采集运行历史：控制台显示其记录和记录位置。"},
    {Word::kNotFound,          "Not found.",                     "未找到。"},
    {Word::kBadRequest,        "The request is not valid:",      "请求无效："},
    {Word::kStoreFailed,       "The store could not be read:",   "无法读取存储："},
    {Word::kNoMissing,         "No missing positions.",          "没有缺失位置。"},
    {Word::kNoRecordsMatch,    "No records match.",              "没有符合条件的记录。"},
    {Word::kRefreshNote,       "This page refreshes itself every 30 seconds.", "本页每 30 秒自动刷新。"},
    {Word::kChartUnavailable,  "The chart could not be drawn.",  "无法绘制图表。"},
};
// clang-format on

constexpr bool EveryWordInItsPlace() {
  // One entry per Word, counting up to but not including the kCount_ marker.
  if (std::size(kWords) != static_cast<std::size_t>(Word::kCount_)) return false;
  for (std::size_t i = 0; i < std::size(kWords); ++i) {
    // Say indexes kWords by the enum's value, so entry i must be the one for word i or pages would
    // show the wrong caption.
    if (static_cast<std::size_t>(kWords[i].word) != i) return false;
  }
  return true;
}
// Adding a Word without its entry, or moving an entry out of enum order, fails the build here
// rather than at run time.
static_assert(EveryWordInItsPlace(), "every word has its entry, in the order of Word");

}  // namespace

Language PickLanguage(const std::string& accept_language) {
  // Items "tag[;q=x]", the first of the highest weight wins.
  double best_weight = -1;
  // The default when no item names English or Chinese, or the header is empty.
  Language best = Language::kEnglish;
  std::stringstream items(accept_language);
  std::string item;
  // Items are split on commas, with no handling of quotes or other structure.
  while (std::getline(items, item, ',')) {
    // The tag is the text before any ';' parameters; with no ';', find gives npos and substr takes
    // the whole item.
    std::string tag = item.substr(0, item.find(';'));
    // Removing spaces turns " zh-CN" into "zh-CN", since headers usually put a space after each
    // comma.
    tag.erase(std::remove(tag.begin(), tag.end(), ' '), tag.end());
    // Tags compare case-insensitively, so "ZH-cn" and "zh-CN" are treated alike.
    std::transform(tag.begin(), tag.end(), tag.begin(), [](unsigned char c) { return std::tolower(c); });
    double weight = 1;
    // A missing q counts as weight 1, and atof reads the digits after "q=", so "en;q=0.8" gives
    // 0.8.
    if (const std::size_t q = item.find("q="); q != std::string::npos) weight = std::atof(item.c_str() + q + 2);
    // rfind with position 0 is a prefix test, so "zh", "zh-CN" and "zh-TW" all count as Chinese
    // and "en-US" as English.
    const bool chinese = tag.rfind("zh", 0) == 0;
    const bool english = tag.rfind("en", 0) == 0;
    // The strict > keeps the earliest item among equal weights, and other languages or "*" never
    // change the pick; for "zh-CN,zh;q=0.9,en;q=0.8", zh-CN at weight 1 wins and nothing later
    // beats it.
    if ((chinese || english) && weight > best_weight) {
      best_weight = weight;
      best = chinese ? Language::kChinese : Language::kEnglish;
    }
  }
  return best;
}

const char* LanguageTag(Language language) { return language == Language::kChinese ? "zh-CN" : "en"; }

// `word` must be a real word: kCount_ equals the table's size and would index one past its end.
const char* Say(Language language, Word word) {
  const Entry& e = kWords[static_cast<std::size_t>(word)];
  return language == Language::kChinese ? e.chinese : e.english;
}

}  // namespace rivo::serve
