/*
 * Maps a screen number to a newly built screen object, passing the shared context on to its
 * constructor. Most numbers have a class of their own, while 4, 5 and 8 share PlainScreen and
 * differ only in the colour they pass.
 */
#include "screens/screen_factory.h"

#include "runtime/game_app.h"
#include "screens/cg_gallery_screen.h"
#include "screens/config_screen.h"
#include "screens/flow_chart_screen.h"
#include "screens/game_screen.h"
#include "screens/logo_screen.h"
#include "screens/map_screen.h"
#include "screens/music_room_screen.h"
#include "screens/plain_screen.h"
#include "screens/save_load_screen.h"
#include "screens/sound_screen.h"
#include "screens/title_menu_screen.h"

namespace {

// The plain screens' own colours, one each.
constexpr uint32_t kPlainColour4 = 0x402040;
constexpr uint32_t kPlainColour5 = 0x104010;
constexpr uint32_t kPlainColour8 = 0x301030;

}  // namespace

// Nothing is cached: two calls with one number give two separate objects, each owned by its
// caller. The context passes references on, so the objects behind them must outlive the screen.
std::unique_ptr<Screen> MakeScreen(int id, const ScreenContext& context) {
  switch (id) {
    case kScreenLogo:
      return std::make_unique<LogoScreen>(context);
    case kScreenTitle:
      return std::make_unique<TitleMenuScreen>(context);
    case kScreenFlowChart:
      return std::make_unique<FlowChartScreen>(context);
    case 4:
      return std::make_unique<PlainScreen>(context, kPlainColour4);
    case 5:
      return std::make_unique<PlainScreen>(context, kPlainColour5);
    case kScreenGame:
      return std::make_unique<GameScreen>(context);
    case kScreenCgGallery:
      return std::make_unique<CgGalleryScreen>(context);
    case 8:
      return std::make_unique<PlainScreen>(context, kPlainColour8);
    case kScreenMusicRoom:
      return std::make_unique<MusicRoomScreen>(context);
    case kScreenConfig:
      return std::make_unique<ConfigScreen>(context);
    case kScreenSoundMixer:
      return std::make_unique<SoundScreen>(context);
    case kScreenSaveLoad:
      return std::make_unique<SaveLoadScreen>(context);
    case kScreenMap:
      return std::make_unique<MapScreen>(context);
    // An unknown number is no error here; the caller has to test for null before using the screen.
    default:
      return nullptr;
  }
}
