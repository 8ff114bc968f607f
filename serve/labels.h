// The console's words in English and Chinese; the browser's Accept-Language picks.
// The Chinese follows the operator program's captions (机号, 卡号, 记录位置, ...).
#pragma once

#include <string>

namespace rivo::serve {

enum class Language { kEnglish, kChinese };

// The most preferred of English and Chinese in an Accept-Language header
// ("zh-CN,zh;q=0.9,en;q=0.8"); English when it names neither.
Language PickLanguage(const std::string& accept_language);

// "en" or "zh-CN", for <html lang>.
const char* LanguageTag(Language language);

enum class Word {
  kConsole,
  kOverview,
  kRuns,
  kLine,
  kMachine,
  kRecords,
  kAmount,
  kNewestRecord,
  kLastCollected,
  kPositions,
  kMissingPositions,
  kStatus,
  kNeedsAttention,
  kOk,
  kNothingStored,
  kNotInSite,
  kCard,
  kFrom,
  kTo,
  kFilter,
  kDownloadCsv,
  kDownloadJsonLines,
  kRecordedAt,
  kPosition,
  kLayout,
  kRecordText,
  kCollectedAt,
  kCollector,
  kOlder,
  kNewest,
  kDailyChart,
  kCount,
  kUndatedNote,
  kTotals,
  kFirstRecord,
  kLastRecord,
  kLogIn,
  kLogOut,
  kUser,
  kPassword,
  kWrongLogin,
  kWaitBeforeLogin,
  kNoRunHistory,
  kNotFound,
  kBadRequest,
  kStoreFailed,
  kNoMissing,
  kNoRecordsMatch,
  kRefreshNote,
  kChartUnavailable,
  kCount_  // not a word: how many there are
};

const char* Say(Language language, Word word);

}  // namespace rivo::serve
