// CRivo: the control that drives a line of card-operated water controllers.
//
// One call becomes one request frame on the serial line to one machine; the reply
// is collected and decoded. Device methods return 0 for a complete reply and -1 for
// none within Delaytime seconds; their output arguments are written only on success.
// An argument that its field on the wire cannot carry (a machine number outside
// 0..255, a byte field outside 0..255, a 16-bit field outside 0..65535, ...) is
// refused: -1, nothing is sent, and LastError() says which argument and its range.
//
// Three card methods key, issue and read prepaid cards through the card reader
// library (RIVO_READER_LIB, default libUsbMf010.so; UsbMf010.dll on Windows), not through the serial line.
//
// A control is used from one thread, one call at a time. While a device method
// waits it sleeps in 100 ms steps and lets the host's message queue run
// (control/host/host_seams.h). Ports live in a process-wide table: they stay open
// when a control is destroyed; the host closes what it opened.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "control/export.h"
#include "control/logo.h"
#include "control/variant.h"

namespace rivo {

class RIVO_API CRivo {
 public:
  CRivo();
  ~CRivo();
  // A control moves but is not copied; one moved from may only be destroyed or assigned to.
  CRivo(CRivo&&) noexcept;
  CRivo& operator=(CRivo&&) noexcept;
  CRivo(const CRivo&) = delete;
  CRivo& operator=(const CRivo&) = delete;

  // --- Port session ---------------------------------------------------------
  // Opens port ComPort ("COM<n>", resolved through RIVO_COM<n>) at BaudRate, 8N1.
  // 0 when open and configured, -1 when open already or BaudRate is 0 or less
  // (refused before the device is touched), else the system error code.
  int32_t OpenComm(int16_t ComPort, int32_t BaudRate);
  // 0 when closed or not open, else the system error code.
  int32_t CloseComm(int16_t ComPort);

  // --- Parameter query ------------------------------------------------------
  // The machine's raw parameter block: 50 bytes, the reply from its first byte,
  // zero beyond the received length (47 or 49 bytes by device generation).
  int32_t GetMachineParms(int16_t nPort, int32_t lpMachineNum, Bytes& strParm);

  // --- Operating parameters -------------------------------------------------
  int32_t SetMaxaddMoney(int16_t nPort, int32_t lpMachineNum, int32_t Maxmoney);
  int32_t SetDayMaxmoney(int16_t nPort, int32_t lpMachineNum, int32_t Maxmoney);
  int32_t SetLevelMoney(int16_t nPort, int32_t lpMachineNum, uint8_t AlevelMoney, uint8_t BlevelMoney,
                        uint8_t ClevelMoney);
  int32_t setCostIn(int16_t nPort, int32_t lpMachineNum, uint8_t nSecond);
  int32_t SetPulseValue(int16_t nPort, int32_t lpMachineNum, int32_t nValue);
  int32_t SetOpenTest(int16_t nPort, int32_t lpMachineNum, int32_t nTime);
  int32_t SetInfraredDistance(int16_t nPort, int32_t lpMachineNum, int32_t lpValue, int32_t& rtnValue,
                              int32_t& maxValue);
  int32_t SetInfrared(int16_t nPort, int32_t lpMachineNum, int32_t onoFF);
  int32_t SetInfraredNoCard(int16_t nPort, int32_t lpMachineNum, int32_t onoFF);
  int32_t SetChkFlowmeter(int16_t nPort, int32_t lpMachineNum, int32_t Flags);
  int32_t SetConsumerType(int16_t nPort, int32_t lpMachineNum, int32_t onoFF);
  int32_t SetMachineWorkMode(int16_t nPort, int32_t lpMachineNum, int32_t worktype);

  // --- Administration -------------------------------------------------------
  int32_t RenMachineNum(int16_t nPort, int32_t lpMachineNum, uint8_t nMachineNum);
  int32_t SetTime(int16_t nPort, int16_t lpMachineNum, uint8_t& nYear, uint8_t& nMonth, uint8_t& nDay, uint8_t& nHour,
                  uint8_t& nMin, uint8_t& nSecond, uint8_t& nWeek);
  int32_t reStart(int16_t nPort, int32_t lpMachineNum);
  int32_t ErasyFlash(int16_t nPort, int32_t lpMachineNum);
  int32_t RevertFactroy(int16_t nPort, int32_t lpMachineNum);

  // --- Display --------------------------------------------------------------
  int32_t SetSpareShow(int16_t nPort, int32_t lpMachineNum, int32_t nType);
  int32_t SetOneDisplay(int16_t nPort, int32_t lpMachineNum, int32_t viewModal);
  // Broadcast to every machine (machine byte 0); waits for no answer. 0 when the
  // frame was written, -1 when it could not be.
  int32_t SetDisplay(int16_t nPort, int32_t lpMachineNum, int32_t viewModal);

  // --- Consumption records --------------------------------------------------
  // RecordCount receives the count as a double.
  int32_t GetRecordCount(int16_t nPort, int16_t lpMachineNum, Variant& RecordCount);
  int32_t GetOneRecord(int16_t nPort, int32_t lpMachineNum, int32_t PlaceNum, std::string& lpRecord);
  int32_t GetOneRecordForCharger(int16_t nPort, int32_t lpMachineNum, int32_t PlaceNum, std::string& lpRecord);
  int32_t ForceGetrecord(int16_t nPort, int32_t lpMachineNum, int32_t& PlaceNum, std::string& lpRecord);
  // The byte count of the answer (30 for a record); -1 when nothing was waiting.
  int32_t GetCurRecord(int16_t nPort, int32_t lpMachineNum, std::string& lpRecord);
  int32_t DeloneRecord(int16_t nPort, int32_t lpRecordPlace, int32_t lpMachineNum);
  int32_t DelALLRecord(int16_t nPort, int32_t lpMachineNum);
  int32_t ResetRecordFlags(int16_t nPort, int32_t lpMachineNum);

  // --- User lists -----------------------------------------------------------
  int32_t setUsersModal(int16_t nPort, int32_t lpMachineNum, uint8_t nModal);
  int32_t DownUsers(int16_t nPort, int32_t lpMachineNum, int32_t& lGuid);
  int32_t DelOneLoseCard(int16_t nPort, int32_t lpMachineNum, int32_t& lGuid);
  int32_t DelAllLoseCard(int16_t nPort, int32_t lpMachineNum);

  // --- Cards ----------------------------------------------------------------
  // 0 key changed, -1 refused, -2 no card on the reader.
  int32_t IniCard(int32_t nType);
  // 0 written, -1 refused or failed, -2 no card on the reader.
  int32_t CretaeUserCard(int32_t cardType, const std::string& cardMoney, int32_t cardNo);
  // 0 read, -2 no card, the reader's code when the block read fails, -1 on any
  // other failure (outputs untouched).
  int32_t ReadUserCard(int32_t& cardType, std::string& cardMoney, int32_t& cardNo);

  // --- Properties -----------------------------------------------------------
  // Reply time limit in whole seconds (default 5). Stored unchanged; the host is
  // told through the change notification.
  int32_t Delaytime() const;
  void SetDelaytime(int32_t seconds);
  void OnPropertyChanged(std::function<void(const std::string& name)> notify);

  // The text of the last refusal or failure of this control; "" after a success.
  const std::string& LastError() const;

  // How this control runs its exchanges (control/protocol/exchange_mode.h). Each
  // is also switched on per port for every control of the process by the
  // environment: RIVO_COM<n>_FAST=1, RIVO_COM<n>_ECHO=1, RIVO_COM<n>_GAP_MS=<ms>,
  // RIVO_COM<n>_FRAME_CHECK=<1|2|3>.
  //
  // FastMode: 0 (default) keeps the fixed pass waits of every command; nonzero
  // waits on the line instead and takes a reply as soon as exactly its length has
  // arrived and the line has then stayed idle for the frame gap. Same time limits
  // and results.
  int32_t FastMode() const;
  void SetFastMode(int32_t on);
  // EchoSuppress: nonzero drops a leading exact copy of the request before reply
  // bytes are counted (a two-wire RS-485 adapter hears its own request). Off by default.
  int32_t EchoSuppress() const;
  void SetEchoSuppress(int32_t on);
  // FrameGap: milliseconds of idle line that end a reply in fast mode; 0 (or less)
  // is automatic: the larger of 3.5 character times at the port's rate and the
  // input latency of the device (a few milliseconds for USB adapters).
  int32_t FrameGap() const;
  void SetFrameGap(int32_t ms);
  // FrameCheck: how replies are recognised (control/protocol/reply_frame.h).
  // 0 (default): automatic in fast mode, off in seed timing; 1 on: every reply
  // must be a good frame (stray bytes before it are dropped, wrong check bytes
  // refused); 2 off: replies are taken by their length alone; 3 automatic: frames
  // once the port has shown that its replies are frames. Another value is refused
  // (LastError says so) and the setting stays as it was. A refused frame makes the
  // call fail, and LastError ends with "(refused: <why>)".
  int32_t FrameCheck() const;
  void SetFrameCheck(int32_t check);

  // The logo and thereby the control's fixed size.
  const Picture& LogoPicture() const { return Logo(); }

 private:
  // The state and shared steps of the device methods (control/rivo_impl.h).
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace rivo
