/*
 * Maps each sign-in kind to its provider's settings; a kind without browser sign-in gives nullopt,
 * which callers must check before use.
 */
#include "accounts/OAuthEndpoint.h"

namespace nimbra {

std::optional<OAuthEndpoint> OAuthEndpoint::forKind(AuthKind kind) {
    switch (kind) {
        case AuthKind::password:
            return std::nullopt;
        case AuthKind::oauthGoogle:
            // Fields are filled by position, so their order must follow the struct's declaration.
            // Here access_type=offline requests the refresh token, without which a first sign-in
            // fails; the Microsoft entry does so through the offline_access scope.
            return OAuthEndpoint{
                "https://accounts.google.com/o/oauth2/v2/auth",
                "https://oauth2.googleapis.com/token",
                "https://mail.google.com/ openid email",
                "127.0.0.1",
                {{"access_type", "offline"}, {"prompt", "consent"}},
            };
        case AuthKind::oauthMicrosoft:
            return OAuthEndpoint{
                "https://login.microsoftonline.com/common/oauth2/v2.0/authorize",
                "https://login.microsoftonline.com/common/oauth2/v2.0/token",
                "https://outlook.office.com/IMAP.AccessAsUser.All https://outlook.office.com/SMTP.Send "
                "offline_access openid email",
                "localhost",
                {{"prompt", "select_account"}},
            };
    }
    return std::nullopt;
}

}  // namespace nimbra
