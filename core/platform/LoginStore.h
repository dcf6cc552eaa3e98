#pragma once
// The stored account login.
//
// Values are kept in the engine's settings store encrypted (AES-256-GCM) under a random key made
// once per install and kept in "login.key" in the writable folder, readable by the user only. The
// sealed form is "vqe1:" + base64(nonce | ciphertext | tag); the settings key is bound into the
// authentication, so a value copied to another key does not open. Values written by earlier
// versions in the reversible text mask are still read, and are re-stored sealed when read.

#include <string>
#include <utility>
#include <vector>

namespace vq {

// Parameters of the legacy text mask: the code of each letter and digit (one to four letters or
// digits; no code is the start of another), the transposition stride and the mixing byte.
struct LoginMaskSettings {
    std::vector<std::pair<char, std::string>> table;
    size_t stride = 1;
    unsigned char mix = 0;

    // The values under which earlier versions stored logins.
    static const LoginMaskSettings& standard();
};

// Legacy mask: the code step, then `setUNewDad`.
std::string url_set_mask(const std::string& text, const LoginMaskSettings& settings = LoginMaskSettings::standard());
// The transposition and mixing step.
std::string setUNewDad(const std::string& coded, const LoginMaskSettings& settings = LoginMaskSettings::standard());
// Reverses `setUNewDad`.
std::string url_get_mask(const std::string& masked, const LoginMaskSettings& settings = LoginMaskSettings::standard());
// The inverse of `url_set_mask`: `url_get_mask`, then each code back to its letter or digit.
std::string getUNewMom(const std::string& masked, const LoginMaskSettings& settings = LoginMaskSettings::standard());

class LoginStore {
public:
    // Settings keys.
    static constexpr const char* kEmailKey = "x10_settings";
    static constexpr const char* kPasswordKey = "x11_settings";
    // File name of the per-install key inside the writable folder.
    static constexpr const char* kKeyFileName = "login.key";
    // Prefix of the sealed form.
    static constexpr const char* kSealedPrefix = "vqe1:";

    // Stores `value` sealed under `key` (the empty text as it is) and flushes the store. False
    // (logged, the stored value unchanged) when the key file or the store cannot be written.
    static bool write(const std::string& key, const std::string& value);
    // The stored text: "" when nothing is stored or when a sealed value does not open (logged);
    // a legacy masked value is unmasked and re-stored sealed.
    static std::string read(const std::string& key);

    // Encryption under the install key in `keyPath` (made, 0600, when `create` and missing).
    // "" on failure (logged).
    static std::string seal(const std::string& plain, const std::string& context, const std::string& keyPath);
    // False when `sealed` is not in the sealed form, the key is missing or the value does not
    // authenticate.
    static bool open(const std::string& sealed, const std::string& context, const std::string& keyPath,
                     std::string& plain);
    static bool isSealed(const std::string& value);
    // <writable folder>/login.key
    static std::string keyPath();
};

}  // namespace vq
