/*
 * Holds the single AppContext, built on the first call of app().
 */
#include "app/app_context.h"

namespace zelk {

AppContext& app() {
    static AppContext context;
    return context;
}

}  // namespace zelk
