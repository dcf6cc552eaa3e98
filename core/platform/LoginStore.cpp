/*
 * Keeps login texts in the engine's settings, encrypted with AES-256-GCM under a random key held
 * in a file of its own. Writing seals the value with its settings key as context and flushes;
 * reading opens it again with the same context. A stored value without the sealed prefix is taken
 * for the older text mask, decoded and written back sealed. The mask functions come in pairs:
 * url_set_mask substitutes and then calls setUNewDad to shuffle, while getUNewMom calls
 * url_get_mask to undo the shuffle and then the substitution.
 */
#include "LoginStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Settings.h"

namespace vq {

namespace {

const char* const kTag = "NativeBridge";
// The three sizes are those of AES-256-GCM: a 256-bit key, the 12-byte nonce that OpenSSL assumes
// by default and the full 16-byte tag. They also fix the layout of stored values and of the key
// file, so changing one makes existing data unreadable.
constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;

// Plain ASCII ranges keep the test independent of the locale and of negative char values.
bool isCodeChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// ---- key file ----------------------------------------------------------------------------------

bool readAll(int fd, unsigned char* out, size_t n) {
    size_t got = 0;
    while (got < n) {
        ssize_t r = ::read(fd, out + got, n - got);
        // A signal may interrupt the call before any byte has moved; that is no failure, so the
        // read is repeated.
        if (r < 0 && errno == EINTR) continue;
        // Zero means the file ended before n bytes arrived, which counts as failure just like an
        // error.
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

bool writeAll(int fd, const unsigned char* data, size_t n) {
    size_t put = 0;
    while (put < n) {
        ssize_t w = ::write(fd, data + put, n - put);
        if (w < 0 && errno == EINTR) continue;
        // write may take only part of the data, so the loop goes on from put until all n bytes are
        // out.
        if (w <= 0) return false;
        put += static_cast<size_t>(w);
    }
    return true;
}

// Reads the install key; with `create`, makes it first when the file does not exist.
bool loadKey(const std::string& path, bool create, unsigned char key[kKeySize]) {
    // Two passes: the first may find no file and create one, the second then reads whichever key
    // ended up under the path, its own or another process's.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // O_NOFOLLOW refuses a symbolic link as the last path part. That gives an error other than
        // ENOENT, so no new key is made in its place.
        int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            struct stat st {};
            // The checks use the open descriptor and not the path, so they describe the very file
            // that is read: a regular file of exactly 32 bytes owned by the effective user.
            bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == static_cast<off_t>(kKeySize) &&
                      st.st_uid == geteuid();
            // 077 covers the group and other bits: mode 0644 leaves 044 and is narrowed, 0600
            // leaves 0. The key stays in use either way.
            if (ok && (st.st_mode & 077) != 0) {
                engine::logPrint(engine::LOG_WARN, kTag, "Login key file was readable by others; access narrowed");
                fchmod(fd, 0600);
            }
            ok = ok && readAll(fd, key, kKeySize);
            ::close(fd);
            if (!ok) engine::logPrint(engine::LOG_ERROR, kTag, "Login key file %s is not usable", path.c_str());
            return ok;
        }
        // A missing file without create returns false with no log line; other open errors are
        // logged.
        if (errno != ENOENT || !create) {
            if (errno != ENOENT) engine::logPrint(engine::LOG_ERROR, kTag, "Cannot open login key file %s: %s",
                                                  path.c_str(), std::strerror(errno));
            return false;
        }
        // Made under a temporary name and linked into place, so a reader never sees a short file.
        std::string tmp = path + ".tmp" + std::to_string(getpid());
        ::unlink(tmp.c_str());
        // O_EXCL insists on a new file, which is why a leftover of the same name is unlinked
        // first. Mode 0600 applies from creation on, before any key byte is written.
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            engine::logPrint(engine::LOG_ERROR, kTag, "Cannot create login key file %s: %s", tmp.c_str(),
                             std::strerror(errno));
            return false;
        }
        unsigned char fresh[kKeySize];
        // fsync comes before the link, so the final name does not appear while the key bytes are
        // still unwritten.
        bool ok = RAND_bytes(fresh, static_cast<int>(kKeySize)) == 1 && writeAll(fd, fresh, kKeySize) && fsync(fd) == 0;
        ::close(fd);
        // The local copy can go because the next pass reads the key back from the file.
        // OPENSSL_cleanse is used since a plain memset may be optimised away.
        OPENSSL_cleanse(fresh, sizeof(fresh));
        // link() fails when another writer won the race; its key is then read on the next pass.
        if (ok && ::link(tmp.c_str(), path.c_str()) != 0 && errno != EEXIST) ok = false;
        ::unlink(tmp.c_str());
        if (!ok) {
            engine::logPrint(engine::LOG_ERROR, kTag, "Cannot create login key file %s", path.c_str());
            return false;
        }
    }
    return false;
}

struct CipherCtxDeleter {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;

std::string base64Encode(const std::string& bytes) {
    // Four characters for each started group of three bytes, plus one for the terminating zero
    // that EVP_EncodeBlock writes: 28 bytes give 4 * 10 + 1 = 41, and the resize below leaves 40.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

bool base64Decode(const std::string& text, std::string& out) {
    // Besides rejecting malformed input, this ensures at least four characters, which the look at
    // the last two below relies on.
    if (text.empty() || text.size() % 4 != 0) return false;
    std::string buf(text.size() / 4 * 3, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(&buf[0]),
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return false;
    size_t len = static_cast<size_t>(n);
    // EVP_DecodeBlock counts the padding as zero bytes.
    if (text[text.size() - 1] == '=') --len;
    // For 40 characters ending in "==" the decoder reports 30 bytes, and the two steps bring that
    // to 28.
    if (text[text.size() - 2] == '=') --len;
    buf.resize(len);
    out.swap(buf);
    return true;
}

}  // namespace

// ---- legacy mask ---------------------------------------------------------------------------------

const LoginMaskSettings& LoginMaskSettings::standard() {
    static const LoginMaskSettings settings = [] {
        LoginMaskSettings s;
        // No code is the beginning of another and none is longer than four characters. Decoding
        // depends on both: at each position at most one entry can fit, whatever the table order.
        s.table = {
            {'0', "Kp"},   {'1', "c"},    {'2', "Uo"},   {'3', "np"},   {'4', "XS9"},  {'5', "n8"},
            {'6', "ZpeJ"}, {'7', "A"},    {'8', "Xov"},  {'9', "0m"},   {'A', "B4J"},  {'B', "XJ4"},
            {'C', "0D"},   {'D', "RKH"},  {'E', "RY0"},  {'F', "af"},   {'G', "nf"},   {'H', "3vE"},
            {'I', "Rwl"},  {'J', "k"},    {'K', "ialJ"}, {'L', "BnE"},  {'M', "0o"},   {'N', "X7B"},
            {'O', "T"},    {'P', "Rfl"},  {'Q', "1"},    {'R', "I"},    {'S', "at"},   {'T', "0n"},
            {'U', "V"},    {'V', "U9"},   {'W', "XZX"},  {'X', "BmM"},  {'Y', "r"},    {'Z', "XsO"},
            {'a', "3Br"},  {'b', "iaY2"}, {'c', "tg"},   {'d', "y"},    {'e', "DO"},   {'f', "s"},
            {'g', "iUqr"}, {'h', "ixGa"}, {'i', "Zugj"}, {'j', "9"},    {'k', "38H"},  {'l', "t3"},
            {'m', "Z4Op"}, {'n', "nP"},   {'o', "W"},    {'p', "nO"},   {'q', "nJ"},   {'r', "Ka"},
            {'s', "ay"},   {'t', "tM"},   {'u', "M"},    {'v', "iETM"}, {'w', "88"},   {'x', "h"},
            {'y', "KI"},   {'z', "0A"},
        };
        s.stride = 5;
        s.mix = 0x03;
        return s;
    }();
    return settings;
}

std::string url_set_mask(const std::string& text, const LoginMaskSettings& settings) {
    std::string coded;
    coded.reserve(text.size() * 3);
    for (char c : text) {
        // Characters outside the table stay as they are: with the standard table "1-0" becomes
        // "c-Kp" before the shuffle.
        const std::string* code = nullptr;
        if (isCodeChar(c)) {
            for (const auto& entry : settings.table) {
                if (entry.first == c) {
                    code = &entry.second;
                    break;
                }
            }
        }
        if (code) coded += *code;
        else coded.push_back(c);
    }
    return setUNewDad(coded, settings);
}

std::string setUNewDad(const std::string& coded, const LoginMaskSettings& settings) {
    // A stride of 0 would keep the inner loop on one index for ever; 1 keeps the order and leaves
    // only the XOR.
    const size_t stride = settings.stride ? settings.stride : 1;
    // Takes every stride-th character from each start in turn: seven characters with stride 5 come
    // out in the order 0, 5, 1, 6, 2, 3, 4.
    std::string out;
    out.reserve(coded.size());
    for (size_t start = 0; start < stride; ++start)
        for (size_t i = start; i < coded.size(); i += stride)
            out.push_back(static_cast<char>(static_cast<unsigned char>(coded[i]) ^ settings.mix));
    return out;
}

std::string url_get_mask(const std::string& masked, const LoginMaskSettings& settings) {
    const size_t stride = settings.stride ? settings.stride : 1;
    std::string out(masked.size(), '\0');
    // Runs through the masked text in sequence while i repeats the walk of setUNewDad, so each
    // character returns to the index it came from. The XOR undoes itself when applied twice.
    size_t k = 0;
    for (size_t start = 0; start < stride; ++start)
        for (size_t i = start; i < masked.size(); i += stride)
            out[i] = static_cast<char>(static_cast<unsigned char>(masked[k++]) ^ settings.mix);
    return out;
}

std::string getUNewMom(const std::string& masked, const LoginMaskSettings& settings) {
    const std::string coded = url_get_mask(masked, settings);
    std::string out;
    out.reserve(coded.size());
    size_t pos = 0;
    while (pos < coded.size()) {
        bool matched = false;
        for (const auto& entry : settings.table) {
            const std::string& code = entry.second;
            // Only a length equal to the whole code can match, so an empty code or one above four
            // characters never does. That also means each match moves pos forward.
            for (size_t len = 1; len <= 4 && len <= code.size(); ++len) {
                if (len == code.size() && coded.compare(pos, len, code) == 0) {
                    out.push_back(entry.first);
                    pos += len;
                    matched = true;
                    break;
                }
            }
            if (matched) break;
        }
        // What fits no code is copied unchanged, the counterpart of the characters that
        // url_set_mask passes through.
        if (!matched) out.push_back(coded[pos++]);
    }
    return out;
}

// ---- sealed form ---------------------------------------------------------------------------------

std::string LoginStore::keyPath() { return engine::FileUtils::getInstance()->getWritablePath() + kKeyFileName; }

// The 5 has to stay equal to the prefix's length, also in the substr of open; otherwise no value
// would compare equal.
bool LoginStore::isSealed(const std::string& value) { return value.compare(0, 5, kSealedPrefix) == 0; }

std::string LoginStore::seal(const std::string& plain, const std::string& context, const std::string& keyFile) {
    unsigned char key[kKeySize];
    // Sealing may create the key file. An empty result signals failure and cannot be mistaken for
    // a sealed text, which carries at least nonce and tag.
    if (!loadKey(keyFile, true, key)) return std::string();
    unsigned char nonce[kNonceSize];
    std::string out;
    // Each sealing draws a new nonce, because GCM loses its protection when a nonce repeats under
    // one key. The same login therefore looks different each time it is stored.
    bool ok = RAND_bytes(nonce, sizeof(nonce)) == 1;
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    ok = ok && ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key, nonce) == 1;
    int len = 0;
    // A null output buffer marks the context as additional authenticated data: it is covered by
    // the tag but not stored, so open must be given the same text. The len set here is not part of
    // the output.
    ok = ok && EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(context.data()),
                                 static_cast<int>(context.size())) == 1;
    std::string cipher(plain.size() + 16, '\0');
    int total = 0;
    ok = ok && EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(&cipher[0]), &len,
                                 reinterpret_cast<const unsigned char*>(plain.data()),
                                 static_cast<int>(plain.size())) == 1;
    if (ok) total = len;
    ok = ok && EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(&cipher[0]) + total, &len) == 1;
    if (ok) total += len;
    unsigned char tag[kTagSize];
    // The tag exists only after the final step, so it cannot be fetched earlier.
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), tag) == 1;
    // Placed before the check of ok, so the key is wiped on failure as well.
    OPENSSL_cleanse(key, sizeof(key));
    if (!ok) {
        engine::logPrint(engine::LOG_ERROR, kTag, "Cannot encrypt the login");
        return std::string();
    }
    cipher.resize(static_cast<size_t>(total));
    // The layout is nonce, cipher text, tag. A login of 3 bytes gives 12 + 3 + 16 = 31 bytes, or
    // 44 base64 characters behind the prefix.
    std::string blob(reinterpret_cast<const char*>(nonce), kNonceSize);
    blob += cipher;
    blob.append(reinterpret_cast<const char*>(tag), kTagSize);
    return kSealedPrefix + base64Encode(blob);
}

bool LoginStore::open(const std::string& sealed, const std::string& context, const std::string& keyFile,
                      std::string& plain) {
    if (!isSealed(sealed)) return false;
    std::string blob;
    // The minimum of 28 bytes keeps the unsigned subtraction for cipherLen from wrapping; exactly
    // 28 is a sealed empty text.
    if (!base64Decode(sealed.substr(5), blob) || blob.size() < kNonceSize + kTagSize) return false;
    unsigned char key[kKeySize];
    // No key is created here, since a new one could not open a value sealed earlier.
    if (!loadKey(keyFile, false, key)) return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(blob.data());
    const size_t cipherLen = blob.size() - kNonceSize - kTagSize;
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key, bytes) == 1;
    OPENSSL_cleanse(key, sizeof(key));
    int len = 0;
    ok = ok && EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(context.data()),
                                 static_cast<int>(context.size())) == 1;
    std::string out(cipherLen + 16, '\0');
    int total = 0;
    ok = ok && EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(&out[0]), &len, bytes + kNonceSize,
                                 static_cast<int>(cipherLen)) == 1;
    if (ok) total = len;
    std::string tag(blob, kNonceSize + cipherLen, kTagSize);
    // The expected tag has to be set before the final call, which compares it with the one
    // computed over context and cipher text.
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), &tag[0]) == 1;
    ok = ok && EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(&out[0]) + total, &len) == 1;
    // Until the final call succeeds the decrypted bytes are unverified, so they stay in out and
    // the caller's plain is left untouched.
    if (!ok) return false;
    total += len;
    out.resize(static_cast<size_t>(total));
    plain.swap(out);
    return true;
}

// ---- store -------------------------------------------------------------------------------------------

bool LoginStore::write(const std::string& key, const std::string& value) {
    std::string stored;
    // An empty value is stored as an empty text without sealing, and read returns it directly, so
    // clearing a login needs no key file.
    if (!value.empty()) {
        // The settings key serves as context, so a sealed value copied under another settings key
        // does not open there.
        stored = seal(value, key, keyPath());
        if (stored.empty()) {
            engine::logPrint(engine::LOG_ERROR, kTag, "Login not stored under %s", key.c_str());
            return false;
        }
    }
    engine::Settings* settings = engine::Settings::getInstance();
    settings->setStringForKey(key, stored);
    // On this failure the new value has already been handed to the settings; false tells only that
    // the flush did not succeed.
    if (!settings->flush()) {
        engine::logPrint(engine::LOG_ERROR, kTag, "Login under %s not flushed to disk", key.c_str());
        return false;
    }
    return true;
}

std::string LoginStore::read(const std::string& key) {
    const std::string stored = engine::Settings::getInstance()->getStringForKey(key, std::string());
    if (stored.empty()) return stored;
    std::string plain;
    if (open(stored, key, keyPath(), plain)) return plain;
    // A sealed value that does not open must stop here: taken as masked text it would decode to
    // garbage, and the write below would replace the stored value with it.
    if (isSealed(stored)) {
        engine::logPrint(engine::LOG_ERROR, kTag, "Stored login under %s cannot be decrypted", key.c_str());
        return std::string();
    }
    // Written by an earlier version in the text mask: read it and store it sealed from now on.
    plain = getUNewMom(stored);
    // A failed conversion does not fail the read: the caller still gets the login, and the
    // conversion is tried again whenever the old form is read.
    if (!write(key, plain))
        engine::logPrint(engine::LOG_WARN, kTag, "Login under %s kept in its old form", key.c_str());
    return plain;
}

}  // namespace vq
