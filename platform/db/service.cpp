/*
 * Tests a login by attaching to a service manager and detaching at once: a refusal arrives as an
 * Error from status.check(), and a normal return means that the attach succeeded.
 */
#include <ibase.h>

#include "platform/db/fb.h"

namespace velmor::db {

void check_service_login(std::string_view service, std::string_view user,
                         std::string_view password) {
    fb::Xpb spb(Firebird::IXpbBuilder::SPB_ATTACH);
    // User and password are UTF-8, whatever the locale (see build_dpb).
    spb.tag(isc_spb_utf8_filename);
    spb.add_string(isc_spb_user_name, std::string(user));
    spb.add_string(isc_spb_password, std::string(password));
    fb::Status status;
    const std::string name(service);
    const unsigned length = spb.length();
    Firebird::IService* handle =
        fb::provider()->attachServiceManager(status.get(), name.c_str(), length, spb.buffer());
    status.check();
    // A failed detach is not reported, as the attach has already given the answer.
    fb::end_or_release(handle, [](auto& h, auto* s) { h.detach(s); });
}

}  // namespace velmor::db
