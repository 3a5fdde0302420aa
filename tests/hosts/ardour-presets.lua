-- Run by ardour7-lua: a new session with one stereo track, the plug-in inserted once as an LV2 and once as a
-- VST3, and a factory preset chosen from Ardour's own preset list for each, as a user does from the host's
-- preset menu. Prints what Ardour's controls then show for the VST3, and saves the session, which holds the
-- LV2's own state (Ardour's controls for LV2 parameters do not read them back).
--   YW_SESSION_DIR  a folder for the session (must not exist)
--   YW_PRESET       the preset's name
local folder = os.getenv ("YW_SESSION_DIR")
local presetName = os.getenv ("YW_PRESET")

AudioEngine:set_backend ("None (Dummy)", "", "")
local session = create_session (folder, "presets", 48000)
assert (session, "Ardour could not create the session")
local track = session:new_audio_track (2, 2, nil, 1, "voice", ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true):front ()

local function say (...)
  print (...)
  io.stdout:flush ()
end

for _, format in ipairs ({ { ARDOUR.PluginType.LV2, "LV2" }, { ARDOUR.PluginType.VST3, "VST3" } }) do
  local type, name = format[1], format[2]
  local processor = ARDOUR.LuaAPI.new_plugin (session, "YW Tindrel", type, "")
  assert (not processor:isnil (), "Ardour does not know the " .. name)
  assert (track:add_processor_by_index (processor, 0, nil, true) == 0, "Ardour cannot insert the " .. name)
  local plugin = processor:to_insert ():plugin (0)
  local preset = plugin:preset_by_label (presetName)
  assert (preset and preset.valid, "Ardour does not list the " .. name .. " preset " .. presetName)

  -- A host that hangs in the preset load never prints the line after it.
  say (name .. " loading " .. presetName)
  assert (plugin:load_preset (preset), "Ardour could not load the " .. name .. " preset")
  say (name .. " loaded")
  assert (ARDOUR.LuaAPI.wait_for_process_callback (20, 5000000), "Ardour's engine stopped")

  if name == "VST3" then
    local automatable = processor:to_automatable ()
    for parameter in automatable:all_automatable_params ():iter () do
      local control = automatable:automation_control (parameter, false)
      if parameter:type () == ARDOUR.AutomationType.PluginAutomation and not control:isnil () then
        say (string.format ("VST3 control %s=%.6f", control:name (), control:get_value ()))
      end
    end
  end
end

assert (session:save_state ("", false, false, false, false, false) == 0, "Ardour could not save the session")
say ("session saved")
