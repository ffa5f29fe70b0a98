// Signing for the PDF editor: the key material of a signature, owned (OpenSSL handles are freed by
// their owners on every path), read from PEM files or a PKCS#12 file, and the detached CMS signature
// put into a written document over the byte range qpdf wrote. Used by PdfEditor (pdf_editor.cpp),
// which places the signature field and writes the file.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace plr::in::pdf::signing {

struct OpenSslFree {
  void operator()(X509* p) const { X509_free(p); }
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(STACK_OF(X509) * p) const { sk_X509_pop_free(p, X509_free); }
};
using CertificatePtr = std::unique_ptr<X509, OpenSslFree>;
using KeyPtr = std::unique_ptr<EVP_PKEY, OpenSslFree>;
using ChainPtr = std::unique_ptr<STACK_OF(X509), OpenSslFree>;

// A certificate, its private key and the chain sent with the signature (none for PEM files).
struct SigningKey {
  CertificatePtr certificate;
  KeyPtr key;
  ChainPtr chain;
};

// Bytes reserved for the DER signature inside /Contents (written as twice as many hex digits), and
// the number that holds the byte range's place until the file is written.
inline constexpr std::size_t kSignatureBytes = 16384;
inline constexpr long long kByteRangePlaceholder = 9999999999LL;

// The key of a PEM certificate and private key (`password` for an encrypted key); nullopt with
// `error` set when either cannot be read or the key does not belong to the certificate.
std::optional<SigningKey> ReadPemKey(const std::string& certificate, const std::string& key,
                                     const std::string& password, const std::string& certificateName,
                                     const std::string& keyName, std::string& error);
// The key, certificate and chain of a PKCS#12 file's bytes; nullopt with `error` set when they
// cannot be read (a wrong password among the causes) or do not belong together.
std::optional<SigningKey> ReadPfxKey(const std::string& bytes, const std::string& password,
                                     const std::string& name, std::string& error);

// Fills the byte range and the CMS signature into the bytes of a written document whose signature
// dictionary holds the placeholders. Answers an error text, empty when done.
std::string FillSignature(std::string& bytes, const SigningKey& key);

// The last OpenSSL error as text (the queue is cleared).
std::string OpenSslError();

}  // namespace plr::in::pdf::signing
