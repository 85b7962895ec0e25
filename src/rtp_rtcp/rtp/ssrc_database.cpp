/*
 * Keeps one set of the SSRCs in use: creating or registering adds a number, returning it makes it
 * available again, all under one lock.
 */
#include "rtp_rtcp/rtp/ssrc_database.h"

#include "platform/trace.h"
#include "rtp_rtcp/rtp/rtp_utility.h"

namespace kavrel {

std::shared_ptr<SSRCDatabase> SSRCDatabase::GetSSRCDatabase() {
  static const std::unique_ptr<CriticalSection> instanceLock = CriticalSection::Create();
  // Weak, so the database goes with its last holder, and the next call starts with an empty set.
  static std::weak_ptr<SSRCDatabase> instance;

  ScopedLock lock(*instanceLock);
  std::shared_ptr<SSRCDatabase> database = instance.lock();
  if (!database) {
    database.reset(new SSRCDatabase);
    instance = database;
  }
  return database;
}

SSRCDatabase::SSRCDatabase() {
  Tracer(kTraceRtpRtcp).Memory("%s created", "kavrel::SSRCDatabase::SSRCDatabase");
}

SSRCDatabase::~SSRCDatabase() {
  Tracer(kTraceRtpRtcp).Memory("%s deleted", "kavrel::SSRCDatabase::~SSRCDatabase");
}

uint32_t SSRCDatabase::CreateSSRC() {
  ScopedLock lock(*_lock);
  for (;;) {
    const uint32_t high = Random15();
    // Each draw has 15 bits, so bits 15 and 31 stay 0: draws of 1 and 2 give 0x00010002.
    const uint32_t ssrc = high << 16 | Random15();
    if (ssrc != 0 && _inUse.insert(ssrc).second) return ssrc;
  }
}

void SSRCDatabase::RegisterSSRC(uint32_t ssrc) {
  ScopedLock lock(*_lock);
  // The set holds a number once however often it is registered, so a single ReturnSSRC frees it.
  _inUse.insert(ssrc);
}

void SSRCDatabase::ReturnSSRC(uint32_t ssrc) {
  ScopedLock lock(*_lock);
  _inUse.erase(ssrc);
}

}  // namespace kavrel
