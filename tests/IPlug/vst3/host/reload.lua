-- Session 2, a new process: the saved session reloaded (no default headphone
-- any more); the parameters (the amount, the profile's bands, and the gain
-- and the first band's gain and shape as session 1 changed them) and the
-- level must be those of session 1.
-- arguments: session folder, file holding session 1's level
local here = debug.getinfo(1, "S").source:match("@(.*/)") or "./"
dofile(here .. "common.lua")
local dir, levelFile = arg[1], arg[2]

start_engine()
local s = load_session(dir, "vz")
assert(s, "load_session failed")
local tr = Session:route_by_name("VZ")
assert(not tr:isnil(), "track missing")
local proc = tr:nth_plugin(0)
assert(not proc:isnil(), "plug-in missing")
print("plug-in: " .. proc:display_name())
local level = settle_and_measure(tr:to_track())
local f = assert(io.open(levelFile, "r"))
local before = tonumber(f:read("*l"))
f:close()
local amount = get_param(proc, "Headphone correction amount")
local freq1 = get_param(proc, "Eq Freq 0")
local freq3 = get_param(proc, "Eq Freq 2")
local room = get_param(proc, "Enable room simulation")
local gain = get_param(proc, "Headphone gain")
local shelfGain = get_param(proc, "Eq Gain 0")
local shelfShape = get_param(proc, "Eq Shape 0")
print(string.format("amount %.3f, Eq Freq 0 %.1f, Eq Freq 2 %.1f, room %.0f, level %.3f dBFS (before %.3f)",
  amount, freq1, freq3, room, level, before))
print(string.format("edited: gain %.2f, Eq Gain 0 %.2f, Eq Shape 0 %.0f", gain, shelfGain, shelfShape))
assert(near(amount, 50, 1e-3), "parameter lost")
assert(near(freq1, 105, 0.5) and near(freq3, 8032, 0.5), "headphone profile lost")
assert(near(room, 0, 1e-3), "room switch lost")
assert(near(gain, edited.gain, 1e-3), "Headphone gain lost")
assert(near(shelfGain, edited.shelfGain, 1e-3), "band gain lost")
assert(near(shelfShape, edited.shelfShape, 1e-3), "band shape lost")
assert(near(level, before, 0.05), "level changed")
local want = expected_dc_level(50, edited.shelfGain, edited.gain)
assert(near(level, want, 0.05), string.format("level %.3f, expected %.3f", level, want))
print("SESSION2 PASS")
close_session()
