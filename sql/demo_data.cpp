#include "sql/demo_data.h"

namespace velmor::erp {

void fill_demo_data(db::Attachment& attachment, const DemoSize& size) {
    (void)attachment;
    (void)size;
}

}  // namespace velmor::erp
