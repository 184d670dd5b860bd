-- Session 1: a stereo track with the plug-in, the headphone profile chosen
-- (the default headphone of the preferences, applied at the first set-up),
-- "Headphone correction amount" set, audio run and its level checked; then
-- "Headphone gain" and the first band's gain and shape changed, audio run,
-- level written, saved.
-- arguments: session folder, plug-in id, file the level goes to
local here = debug.getinfo(1, "S").source:match("@(.*/)") or "./"
dofile(here .. "common.lua")
local dir, uid, levelFile = arg[1], arg[2], arg[3]

start_engine()
local s = create_session(dir, "vz", 48000)
assert(s, "create_session failed")
local tl = Session:new_audio_track(2, 2, nil, 1, "VZ", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
local tr = tl:front()
tr:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
local proc = ARDOUR.LuaAPI.new_plugin(Session, uid, ARDOUR.PluginType.VST3, "")
assert(not proc:isnil(), "plug-in not found: " .. uid)
assert(tr:add_processor_by_index(proc, 0, nil, true) == 0, "cannot insert the plug-in")

set_param(proc, "Enable room simulation", 0)
set_param(proc, "Headphone correction amount", 50)
local level = settle_and_measure(tr)
local amount = get_param(proc, "Headphone correction amount")
local freq3 = get_param(proc, "Eq Freq 2")
print(string.format("amount %.3f, Eq Freq 2 %.1f, level %.3f dBFS", amount, freq3, level))
assert(near(amount, 50, 1e-3), "parameter not set")
assert(near(freq3, 8032, 0.5), "headphone profile not applied")
assert(near(level, expected_dc_level(50), 0.05), string.format("level %.3f, expected %.3f", level, expected_dc_level(50)))

-- The user's own changes to the chosen profile.
set_param(proc, "Headphone gain", edited.gain)
set_param(proc, "Eq Gain 0", edited.shelfGain)
set_param(proc, "Eq Shape 0", edited.shelfShape)
level = settle_and_measure(tr)
local want = expected_dc_level(50, edited.shelfGain, edited.gain)
print(string.format("edited: gain %.2f, Eq Gain 0 %.2f, Eq Shape 0 %.0f, level %.3f dBFS",
  get_param(proc, "Headphone gain"), get_param(proc, "Eq Gain 0"), get_param(proc, "Eq Shape 0"), level))
assert(near(get_param(proc, "Headphone gain"), edited.gain, 1e-3), "Headphone gain not set")
assert(near(level, want, 0.05), string.format("edited level %.3f, expected %.3f", level, want))

assert(Session:save_state("", false, false, false, false, false) == 0, "save failed")
local f = assert(io.open(levelFile, "w"))
f:write(string.format("%.6f\n", level))
f:close()
print("SESSION1 PASS")
close_session()
