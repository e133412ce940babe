/*
 * Keeps one current token per thread, null at first; each scope saves the previous token and
 * restores it on destruction.
 */
#include "analyses/analysis_cancel.h"

namespace tallymar::analyses {

namespace {
thread_local const std::atomic<bool>* currentToken = nullptr;
}

CancelScope::CancelScope(const std::atomic<bool>& token) : previous_(currentToken) { currentToken = &token; }

CancelScope::~CancelScope() { currentToken = previous_; }

const std::atomic<bool>* CancelScope::current() { return currentToken; }

}  // namespace tallymar::analyses
