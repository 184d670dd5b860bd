-- (Bands are named from 0: "Eq Freq 0" is the first band's frequency.)
-- Shared by the Ardour session scripts: the Dummy backend with a constant 0.5 input,
-- finding the plug-in's parameters by name, reading the track's level.
io.stdout:setvbuf("no")

function start_engine()
  assert(AudioEngine:set_backend("None (Dummy)", "", ""), "no Dummy backend")
  assert(AudioEngine:set_device_name("DC -6dBFS (+.5)") == 0, "no DC device")
end

-- The index Ardour's Lua API takes for the parameter titled `name`.
function param_index(proc, name)
  local plug = proc:to_insert():plugin(0)
  for j = 0, plug:parameter_count() - 1 do
    if plug:parameter_label(j) == name then
      return j
    end
  end
  error("no parameter " .. name)
end

function get_param(proc, name)
  local v, refs = ARDOUR.LuaAPI.get_processor_param(proc, param_index(proc, name), true)
  assert(refs[3], "cannot read " .. name)
  return v
end

function set_param(proc, name, value)
  assert(ARDOUR.LuaAPI.set_processor_param(proc, param_index(proc, name), value), "cannot set " .. name)
end

-- The track's peak level in dBFS after the plug-in, once a second of audio
-- has gone through it (the glides and the meter's fall settle well within
-- that): the engine is asked for its process cycles, whatever the wall time.
function settle_and_measure(tr)
  local cycles = math.ceil(Session:nominal_sample_rate() / Session:get_block_size())
  assert(ARDOUR.LuaAPI.wait_for_process_callback(cycles, 10000), "the engine does not process")
  local readings = {}
  for i = 1, 10 do
    ARDOUR.LuaAPI.wait_for_process_callback(8, 2000)
    readings[#readings + 1] = string.format("%.2f", tr:peak_meter():meter_level(0, ARDOUR.MeterType.MeterPeak))
  end
  print("readings " .. table.concat(readings, " "))
  return tr:peak_meter():meter_level(0, ARDOUR.MeterType.MeterPeak)
end

-- What the track must read with a constant 0.5 in, room simulation off and
-- the Sennheiser HD 600 profile (low shelf +7.2 dB, preamp -6.3 dB; the
-- peaking bands and the high shelf pass DC unchanged) at a correction
-- amount in percent: the shelf's gain scales with the amount. A low shelf
-- of another gain (either shelf shape passes its whole gain at DC) and
-- another "Headphone gain" may be given.
function expected_dc_level(amountPercent, shelfDb, gainDb)
  return 20 * math.log(0.5, 10) + (shelfDb or 7.2) * amountPercent / 100 + (gainDb or -6.3)
end

-- Session 1's edits after choosing the profile, which session 2 must find.
edited = { gain = -6, shelfGain = 3, shelfShape = 7 } -- shape 7: "LS Butter"

function near(a, b, tol)
  return math.abs(a - b) <= tol
end
