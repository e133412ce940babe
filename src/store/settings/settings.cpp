// The settings database "main.sqlite", its key, the statement-number counter and
// the initial values of the module properties.
// The key derivation below works on SHA-1 block states directly (the
// deprecated low-level interface), which the EVP interface does not expose.
#include "store/settings/settings.h"

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include "platform/number_text.h"
#include "platform/paths.h"
#include "platform/plain_text.h"
#include "platform/text_case.h"
#include "store/database/db.h"
#include "store/database/schema.h"
#include "store/dataset/generiek.h"
#include "store/job/job_context.h"
#include "store/program/modules.h"
#include "store/program/ui_texts.h"

namespace fs = std::filesystem;
using tallymar::db::Connection;

namespace RIVIruFUNCT {

namespace {
std::vector<std::string> g_lastSteps;

// The key derivation of the encryption library as built here (SQLCipher 3):
// PBKDF2-HMAC-SHA1, 64,000 rounds, a 32-byte key, over the 16-byte salt that
// starts the file. It costs about as much as the rest of a small conversion, and
// the library repeats it for every connection keyed with the passphrase.
constexpr int kKdfRounds = 64000;
constexpr size_t kSaltBytes = 16;
constexpr size_t kKeyBytes = 32;

struct DerivedKey {
  fs::path file;
  std::string passphrase, salt, rawKey;
  bool refused = false;  // the library did not take it: key with the passphrase
};
std::mutex g_derivedMutex;
DerivedKey g_derived;

std::string readSalt(const fs::path& file) {
  std::string salt(kSaltBytes, '\0');
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return "";
  const size_t n = std::fread(salt.data(), 1, salt.size(), f);
  std::fclose(f);
  return n == kSaltBytes ? salt : "";
}

// PBKDF2-HMAC-SHA1 with the HMAC's inner and outer key blocks hashed once:
// every round then costs two SHA-1 blocks, where the library's generic PBKDF2
// sets up both HMAC contexts again in every round (about four times the work).
void pbkdf2HmacSha1(std::string_view passphrase, std::string_view salt, int rounds, unsigned char* out,
                    size_t outBytes) {
  unsigned char block[SHA_CBLOCK] = {};
  if (passphrase.size() > sizeof block)
    SHA1(reinterpret_cast<const unsigned char*>(passphrase.data()), passphrase.size(), block);
  else
    std::memcpy(block, passphrase.data(), passphrase.size());
  unsigned char pad[SHA_CBLOCK];
  SHA_CTX inner, outer;
  for (size_t i = 0; i < sizeof pad; ++i) pad[i] = block[i] ^ 0x36;
  SHA1_Init(&inner);
  SHA1_Update(&inner, pad, sizeof pad);
  for (size_t i = 0; i < sizeof pad; ++i) pad[i] = block[i] ^ 0x5C;
  SHA1_Init(&outer);
  SHA1_Update(&outer, pad, sizeof pad);
  std::memset(block, 0, sizeof block);
  std::memset(pad, 0, sizeof pad);

  unsigned char u[SHA_DIGEST_LENGTH], sum[SHA_DIGEST_LENGTH];
  for (uint32_t index = 1; outBytes > 0; ++index) {
    unsigned char bigEndian[4];
    for (int i = 0; i < 4; ++i) bigEndian[i] = static_cast<unsigned char>(index >> (24 - 8 * i));
    SHA_CTX c = inner;
    SHA1_Update(&c, salt.data(), salt.size());
    SHA1_Update(&c, bigEndian, sizeof bigEndian);
    SHA1_Final(u, &c);
    c = outer;
    SHA1_Update(&c, u, sizeof u);
    SHA1_Final(u, &c);
    std::memcpy(sum, u, sizeof sum);
    for (int round = 1; round < rounds; ++round) {
      c = inner;
      SHA1_Update(&c, u, sizeof u);
      SHA1_Final(u, &c);
      c = outer;
      SHA1_Update(&c, u, sizeof u);
      SHA1_Final(u, &c);
      for (size_t i = 0; i < sizeof sum; ++i) sum[i] ^= u[i];
    }
    const size_t n = std::min(outBytes, sizeof sum);
    std::memcpy(out, sum, n);
    out += n;
    outBytes -= n;
  }
  std::memset(u, 0, sizeof u);
  std::memset(sum, 0, sizeof sum);
  std::memset(&inner, 0, sizeof inner);
  std::memset(&outer, 0, sizeof outer);
}

void refuseDerivedKey() {
  std::lock_guard<std::mutex> lock(g_derivedMutex);
  g_derived.refused = true;
}

void appendHex(std::string& text, const unsigned char* bytes, size_t count) {
  static const char* kHex = "0123456789ABCDEF";
  for (size_t i = 0; i < count; ++i) {
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 0xF];
  }
}

// The raw key text "x'<key>'" derived from the passphrase and salt, remembered for
// `file`. The caller holds g_derivedMutex.
std::string deriveLocked(const fs::path& file, const std::string& passphrase, const std::string& salt) {
  unsigned char key[kKeyBytes];
  pbkdf2HmacSha1(passphrase, salt, kKdfRounds, key, kKeyBytes);
  std::string raw = "x'";
  appendHex(raw, key, kKeyBytes);
  raw += '\'';
  std::memset(key, 0, sizeof key);
  g_derived = DerivedKey{file, passphrase, salt, raw, false};
  return raw;
}

}  // namespace

std::string DerivedSettingsKey(const fs::path& file, const std::string& passphrase) {
  const std::string salt = readSalt(file);
  if (salt.empty()) return "";
  std::lock_guard<std::mutex> lock(g_derivedMutex);
  if (g_derived.file == file && g_derived.passphrase == passphrase && g_derived.salt == salt)
    return g_derived.refused ? "" : g_derived.rawKey;
  return deriveLocked(file, passphrase, salt);
}

namespace {

// The key for a settings database `file` about to be made: a new random salt and
// the page key derived from it and `passphrase`, as the raw text "x'<key><salt>'"
// with which the library makes the file with that very salt and derives nothing
// itself. The file is the one keying with the passphrase makes, and opens with the
// passphrase alone; DerivedSettingsKey then has its key without deriving again.
// Empty when no random salt can be had (the passphrase keys the file then).
std::string NewSettingsKey(const fs::path& file, const std::string& passphrase) {
  unsigned char salt[kSaltBytes];
  if (RAND_bytes(salt, sizeof salt) != 1) return "";
  std::lock_guard<std::mutex> lock(g_derivedMutex);
  std::string keyAndSalt = deriveLocked(file, passphrase, std::string(reinterpret_cast<char*>(salt), sizeof salt));
  keyAndSalt.pop_back();
  appendHex(keyAndSalt, salt, sizeof salt);
  keyAndSalt += '\'';
  return keyAndSalt;
}

}  // namespace

bool ConnectSettings(Connection& connection) {
  std::error_code ec;
  if (DBfolderALG.empty() || !fs::exists(DBfolderALG, ec)) return false;
  // The key derived once serves every later connection of the run. Should the
  // library derive differently, the probe of the open refuses it and the
  // passphrase itself keys the connection.
  const std::string derived = DerivedSettingsKey(DBfolderALG, sALGkey);
  if (!derived.empty()) {
    if (connection.open(DBfolderALG, /*create=*/false, std::string_view(derived))) return true;
    refuseDerivedKey();
  }
  return connection.open(DBfolderALG, /*create=*/false, std::string_view(sALGkey));
}

SettingsOpenOutcome OpenSettingsDatabase() {
  SettingsOpenOutcome outcome;
  sALGkey = SettingsKey();
  fappDATA = tallymar::platform::applicationDataFolder();
  std::error_code ec;
  if (!fs::exists(fappDATA, ec)) fs::create_directories(fappDATA, ec);
  DBfolderALG = fappDATA / "main.sqlite";
  fSWAPfolder = fappDATA;

  Connection db;
  if (!fs::exists(DBfolderALG, ec)) {
    // Keyed before anything is written, so the file is encrypted from the start;
    // the new connection then serves the rest of the start-up. The key is derived
    // here, once, and the later connections of the run use it as it is.
    const std::string created = NewSettingsKey(DBfolderALG, sALGkey);
    if (!db.open(DBfolderALG, /*create=*/true, std::string_view(created.empty() ? sALGkey : created))) {
      outcome.result = SettingsOpenResult::CreateFailed;
      outcome.message = "Fout met aanmaken database. Fout : " + db.lastError();
      return outcome;
    }
  } else if (!ConnectSettings(db)) {
    outcome.result = SettingsOpenResult::ConnectFailed;
    return outcome;
  }

  tallymar::db::createMissingTables(db, {{"Algemeen", tallymar::schema::kCreateAlgemeen},
                                        {"Swap", tallymar::schema::kCreateSwap},
                                        {"Filters", tallymar::schema::kCreateFilters}});

  std::string storedVersion;
  try {
    auto st = db.prepare("SELECT Tag, Info FROM Algemeen");
    while (st.step()) {
      std::string tag = st.text(0);
      if (tag == "Progversion") storedVersion = st.text(1);
      else if (tag == "Taal") sTaal = st.text(1);
    }
  } catch (const tallymar::Failure&) {
    // An unreadable settings table reads as no settings.
  }
  if (storedVersion != sProgvers) {
    if (storedVersion.empty()) storedVersion = sProgvers;
    Updatebegeleider(storedVersion);
    // The open connection serves: every new one pays the key derivation again.
    SetALGEMEEN(db, "Progversion", sProgvers);
  }
  if (sTaal.empty()) sTaal = "NL";
  return outcome;
}

std::string sGetALGEMEEN(const std::string& tag) {
  Connection db;
  if (!ConnectSettings(db)) return "";
  return sGetALGEMEEN(db, tag);
}

std::string sGetALGEMEEN(Connection& db, const std::string& tag) {
  if (!db.isOpen()) return "";
  try {
    auto st = db.prepare("SELECT Info FROM Algemeen WHERE Tag = ?");
    st.bind(1, tag);
    if (!st.step()) return "";
    std::string value = st.text(0);
    if (st.step()) return "";
    return value;
  } catch (const tallymar::Failure&) {
    return "";
  }
}

void SetALGEMEEN(const std::string& tag, const std::string& value) {
  Connection db;
  if (!ConnectSettings(db)) return;
  SetALGEMEEN(db, tag, value);
}

void SetALGEMEEN(Connection& db, const std::string& tag, const std::string& value) {
  if (!db.isOpen()) return;
  try {
    db.prepare("DELETE FROM Algemeen WHERE Tag = ?").bind(1, tag).run();
    db.prepare("INSERT INTO Algemeen (Tag, Info) VALUES (?, ?)").bind(1, tag).bind(2, value).run();
  } catch (const tallymar::Failure&) {
    // The setting keeps its old value.
  }
}

void Updatebegeleider(std::string v) {
  static const char* kReleases[] = {"1.0", "1.1", "1.2", "1.3", "1.4", "1.5", "1.6"};
  g_lastSteps.clear();
  while (true) {
    bool stepped = false;
    for (size_t i = 0; i + 1 < std::size(kReleases); ++i) {
      if (v == kReleases[i]) {
        v = kReleases[i + 1];
        stepped = true;
        break;
      }
    }
    if (!stepped) return;  // not a release this stepper knows
    g_lastSteps.push_back(v);
    // No release up to this one changes stored data.
    if (v >= sProgvers) return;
  }
}

std::vector<std::string> LastVersionSteps() { return g_lastSteps; }

std::string sGetFilter(int64_t kind) {
  const std::string filter = sMainFilter.get();
  if ((filter.empty() || filter == "|") && kind != 2) return "";
  std::string accounts, dates;
  size_t bar = filter.find('|');
  if (bar == std::string::npos) {
    accounts = filter;
  } else {
    accounts = filter.substr(0, bar);
    dates = filter.substr(bar + 1);
  }
  switch (kind) {
    case 1: {
      std::string out;
      if (!accounts.empty()) out = " WHERE " + accounts;
      if (!dates.empty()) out += out.empty() ? " WHERE " + dates : " AND " + dates;
      return out;
    }
    case 2: {
      if (filter.empty() || accounts.empty()) return CAMTMT940::sGetBANKalgemeen("IBAN");
      // Read the quoted accounts of "StmtIBAN IN ('A','B')"; a quote inside an
      // account is doubled.
      std::vector<std::string> list;
      size_t i = accounts.find('(');
      if (i == std::string::npos) return "";
      ++i;
      while (i < accounts.size()) {
        if (accounts[i] != '\'') {
          ++i;
          continue;
        }
        std::string account;
        ++i;
        while (i < accounts.size()) {
          if (accounts[i] == '\'') {
            if (i + 1 < accounts.size() && accounts[i + 1] == '\'') {
              account += '\'';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          account += accounts[i++];
        }
        list.push_back(account);
      }
      return tallymar::join(list, " | ");
    }
    case 3:
      return dates.empty() ? "" : " AND " + dates;
    default:
      return "";
  }
}



void InitialiseModules() {
  using namespace CAMTMT940;
  sBANKactie = std::string();
  sBANKtype = std::string();
  fBankFiles = std::vector<fs::path>();
  bDeleteSpecial = false;
  bCancel = false;
  // What a job run outside the job window and the command line left behind.
  tallymar::CurrentJob().reset();
  filterVELD.clear();
  filterOPERATOR.clear();
  filterWAARDE.clear();
  filterveldenAAN.clear();
  filterDRAAIaan = false;
  filterDRAAIcolField.clear();
  filterDRAAIrowField.clear();
  filterDRAAIvalueField.clear();
  filterDRAAIbewerkingField.clear();
  filterDRAAIproperties.clear();
  filterTABLElistindex = 0;
  getal = 0;

  sALGkey.clear();
  fappDATA.clear();
  DBfolderALG.clear();
  fSWAPfolder.clear();
  sProgvers.clear();
  sProgname.clear();
  sTaal.clear();
  sTeksten.set(std::vector<std::string>(501));
  iBankSELECTED = 99;
  bUSEvalDT = true;
  ISplitSET = 500000;
  bODS = false;
  bUpdate = false;
  bUpdateklaar = false;
  sUpdate = std::string();
  sMainFilter = std::string();
  sFILTERoptionsIBAN.clear();
  sFilteroptionDATE = "false||";
  sStartDATE.clear();
  sEndDATE.clear();
  sValuta.clear();
  bOpenAppWithFile = false;
  fOpenAppdirect.clear();
}

}  // namespace RIVIruFUNCT

namespace CAMTMT940 {

std::string sAFSCHRNR(int64_t width) {
  Connection settings;
  RIVIruFUNCT::ConnectSettings(settings);
  return sAFSCHRNR(width, settings);
}

std::string sAFSCHRNR(int64_t width, Connection& settings) {
  int64_t counter = tallymar::leadingInteger(RIVIruFUNCT::sGetALGEMEEN(settings, "AFSCHRNR"));
  std::string type = RIVIruFUNCT::sGetALGEMEEN(settings, "AFSCHRNRTYPE");
  if (tallymar::textEqualsIgnoreCase(type, "A"))
    RIVIruFUNCT::SetALGEMEEN(settings, "AFSCHRNR", std::to_string(counter + 1));
  return tallymar::zeroPad(counter, static_cast<int>(width));
}

}  // namespace CAMTMT940
