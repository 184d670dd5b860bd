#!/usr/bin/python3
"""Writes tests/IPlug/golden/presets/: program (.fxp) and bank (.fxb) files,
well-formed and malformed, built field by field with struct, and cases.txt,
one line per file:

    <file> <program|bank> <state-chunk flag 0|1> <ok|reject> <values> <names>

<values> are the three parameter values expected after a successful load
(comma-separated), <names> the rest of the line: the names of the two preset
slots afterwards ('|'-separated, blanks allowed); both are "-" for rejected
files, which must leave the
plug-in exactly as it was.

The plug-in the files are made for (tests/IPlug/PresetFiles_test.cpp builds
the same one): unique id 'zE8Z', version 2.0.5, two preset slots and three
parameters:
    0  double 0..1, default 0.5
    1  double -10..10, default 0
    2  int 0..10 (step 1), default 2
Before each load its values are 0.25, 3, 7 and slot 0 holds them under the
name "Before"; slot 1 is empty (named "empty").

It also writes the seeds of the preset fuzz target into
fuzz/corpus/preset_bank_fuzz/ (other files there are left alone): one control byte (see
fuzz/preset_bank_fuzz.cpp) followed by a bank chunk or a file image.
"""
import math
import os
import struct

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
outdir = os.path.join(root, "tests", "IPlug", "golden", "presets")
seeddir = os.path.join(root, "fuzz", "corpus", "preset_bank_fuzz")

PLUGIN_ID = b"zE8Z"
VERSION = 20005
N_PARAMS = 3
PARAMS = [(0.0, 1.0, 0.5, False), (-10.0, 10.0, 0.0, False), (0.0, 10.0, 2.0, True)]


def f32(x):
    return struct.unpack(">f", struct.pack(">f", x))[0]


def constrain(i, v):
    lo, hi, default, stepped = PARAMS[i]
    if math.isnan(v):
        v = default
    if stepped and math.isfinite(v):
        # halves away from zero
        v = math.floor(abs(v) + 0.5) * (1 if v >= 0 else -1)
    return min(hi, max(lo, v))


def from_normalized(i, n):
    """What a stored float does to parameter i (NaN gives the default)."""
    lo, hi, default, _ = PARAMS[i]
    n = f32(n)
    if math.isnan(n):
        return constrain(i, default)
    n = min(1.0, max(0.0, n))
    return constrain(i, constrain(i, lo + n * (hi - lo)))


def name_field(name):
    b = name.encode("utf-8")[:28]
    return b + b"\0" * (28 - len(b))


def program_header(form, byte_size, name, count=N_PARAMS, version=1, plugin=PLUGIN_ID, magic=b"CcnK"):
    return magic + struct.pack(">I", byte_size) + form + struct.pack(">i", version) + plugin + \
        struct.pack(">ii", VERSION, count) + name_field(name)


def param_program(name, normalized, **kw):
    return program_header(b"FxCk", 0, name, **kw) + b"".join(struct.pack(">f", n) for n in normalized)


def state_block(values):
    return b"".join(struct.pack("<d", v) for v in values)


def framework_header():
    return b"tffp" + struct.pack("<I", 0x00010000)


def chunk_program(name, chunk, length=None):
    length = len(chunk) if length is None else length
    return program_header(b"FPCh", 60 + len(chunk), name) + struct.pack(">i", length) + chunk


def bank_header(form, byte_size, count, current, version=2, plugin=PLUGIN_ID):
    return b"CcnK" + struct.pack(">I", byte_size) + form + struct.pack(">i", version) + plugin + \
        struct.pack(">iii", VERSION, count, current) + b"\0" * 124


def param_bank(programs, current=0, count=None):
    count = len(programs) if count is None else count
    return bank_header(b"FxBk", 0, count, current) + b"".join(programs)


def bank_entry(name, state=None, flag=None, name_len=None):
    b = name.encode("utf-8")
    name_len = len(b) if name_len is None else name_len
    flag = (1 if state is not None else 0) if flag is None else flag
    return struct.pack("<i", name_len) + b + bytes([flag]) + (state or b"")


def chunk_bank(entries, length=None, tffp=True):
    chunk = (framework_header() if tffp else b"") + b"".join(entries)
    length = len(chunk) if length is None else length
    return bank_header(b"FBCh", 160 + len(chunk), 2, 0) + struct.pack(">i", length) + chunk


def fmt_values(values):
    return ",".join(repr(float(v)) for v in values)


cases = []


def case(fname, kind, chunks, data, values=None, names=None):
    with open(os.path.join(outdir, fname), "wb") as f:
        f.write(data)
    if values is None:
        cases.append((fname, kind, chunks, "reject", "-", "-"))
    else:
        cases.append((fname, kind, chunks, "ok", fmt_values(values), "|".join(names)))


def main():
    os.makedirs(outdir, exist_ok=True)
    for f in os.listdir(outdir):
        os.remove(os.path.join(outdir, f))

    norm = [0.75, 0.3, 0.42]
    norm_values = [from_normalized(i, n) for i, n in enumerate(norm)]
    state = [0.125, -2.5, 6.0]
    good_param = param_program("Loaded", norm)
    good_chunk = chunk_program("Chunky", framework_header() + state_block(state))

    # --- programs: well-formed
    case("prog_param.fxp", "program", 0, good_param, norm_values, ["Loaded", "empty"])
    case("prog_param_chunks_on.fxp", "program", 1, good_param, norm_values, ["Loaded", "empty"])
    case("prog_chunk_tffp.fxp", "program", 1, good_chunk, state, ["Chunky", "empty"])
    case("prog_chunk_plain.fxp", "program", 1, chunk_program("Plain", state_block(state)), state, ["Plain", "empty"])
    case("prog_name_28.fxp", "program", 0, param_program("N" * 28, norm), norm_values, ["N" * 28, "empty"])
    case("prog_empty_name.fxp", "program", 0, param_program("", norm), norm_values, ["Before", "empty"])
    odd = [float("nan"), float("inf"), float("-inf")]
    case("prog_param_nonfinite.fxp", "program", 0, param_program("Odd", odd),
         [from_normalized(i, n) for i, n in enumerate(odd)], ["Odd", "empty"])
    case("prog_chunk_nonfinite.fxp", "program", 1, chunk_program("Odd", framework_header() + state_block(odd)),
         [constrain(i, v) for i, v in enumerate(odd)], ["Odd", "empty"])
    # trailing bytes after the declared chunk are not part of it
    case("prog_chunk_trailing.fxp", "program", 1, good_chunk + b"\xff" * 7, state, ["Chunky", "empty"])

    # --- programs: malformed
    case("prog_chunk_flag_off.fxp", "program", 0, good_chunk)
    case("prog_19_bytes.fxp", "program", 0, good_param[:19])
    case("prog_header_40.fxp", "program", 0, good_param[:40])
    case("prog_header_only.fxp", "program", 0, good_param[:56])
    case("prog_values_short.fxp", "program", 0, good_param[:-1])
    case("prog_bad_magic.fxp", "program", 0, b"CcnX" + good_param[4:])
    case("prog_bad_version.fxp", "program", 0, param_program("V", norm, version=2))
    case("prog_bad_id.fxp", "program", 0, param_program("I", norm, plugin=b"zE8Y"))
    case("prog_bad_form.fxp", "program", 1, good_param[:8] + b"FxXX" + good_param[12:])
    case("prog_chunk_58.fxp", "program", 1, good_chunk[:58])
    case("prog_chunk_no_length.fxp", "program", 1, good_chunk[:56])
    case("prog_chunk_length_past_end.fxp", "program", 1,
         chunk_program("L", framework_header() + state_block(state), length=33))
    case("prog_chunk_length_negative.fxp", "program", 1,
         chunk_program("L", framework_header() + state_block(state), length=-1))
    case("prog_chunk_length_huge.fxp", "program", 1,
         chunk_program("L", framework_header() + state_block(state), length=0x7FFFFFFF))
    case("prog_chunk_tffp_cut.fxp", "program", 1, chunk_program("T", b"tffp\0\0"))
    case("prog_chunk_state_short.fxp", "program", 1, chunk_program("S", framework_header() + state_block(state)[:23]))
    case("prog_chunk_empty_state.fxp", "program", 1, chunk_program("E", framework_header()))

    # --- banks: well-formed
    b_norm = [[0.1, 0.9, 0.5], [0.6, 0.25, 0.04]]
    b_values = [[from_normalized(i, n) for i, n in enumerate(p)] for p in b_norm]
    bank = param_bank([param_program("One", b_norm[0]), param_program("Two", b_norm[1])], current=1)
    case("bank_param.fxb", "bank", 0, bank, b_values[1], ["One", "Two"])
    case("bank_param_chunks_on.fxb", "bank", 1, bank, b_values[1], ["One", "Two"])
    case("bank_param_count0.fxb", "bank", 0, param_bank([], current=0), [0.25, 3.0, 7.0], ["Before", "empty"])
    # No programs: the header up to the current program is all a reader needs.
    case("bank_param_count0_32_bytes.fxb", "bank", 0, param_bank([], current=0)[:32], [0.25, 3.0, 7.0],
         ["Before", "empty"])
    three = param_bank([param_program("One", b_norm[0]), param_program("Two", b_norm[1]),
                        param_program("Three", [0.0, 0.0, 0.0])], current=0)
    case("bank_param_three_into_two.fxb", "bank", 0, three, b_values[0], ["One", "Two"])
    s0, s1 = [0.5, 1.5, 3.0], [0.875, -7.0, 9.0]
    cbank = chunk_bank([bank_entry("Alpha", state_block(s0)), bank_entry("Beta", state_block(s1))])
    case("bank_chunk.fxb", "bank", 1, cbank, s0, ["Alpha", "Beta"])
    case("bank_chunk_plain.fxb", "bank", 1,
         chunk_bank([bank_entry("Alpha", state_block(s0)), bank_entry("Beta", state_block(s1))], tffp=False),
         s0, ["Alpha", "Beta"])
    case("bank_chunk_one_slot.fxb", "bank", 1, chunk_bank([bank_entry("Solo", state_block(s1))]), s1,
         ["Solo", "empty"])
    case("bank_chunk_three_slots.fxb", "bank", 1,
         chunk_bank([bank_entry("Alpha", state_block(s0)), bank_entry("Beta", state_block(s1)),
                     bank_entry("Gamma", state_block([0.0, 0.0, 0.0]))]), s0, ["Alpha", "Beta"])
    # an empty first slot: the current preset (slot 0) becomes a "user
    # preset" holding the live state of the moment, the last state read
    case("bank_chunk_empty_first.fxb", "bank", 1,
         chunk_bank([bank_entry("Nothing"), bank_entry("Beta", state_block(s1))]), s1, ["user preset 1", "Beta"])
    case("bank_chunk_name_nul.fxb", "bank", 1,
         chunk_bank([bank_entry("Al\0pha", state_block(s0)), bank_entry("", state_block(s1))]), s0, ["Al", ""])

    # --- banks: malformed
    case("bank_chunk_flag_off.fxb", "bank", 0, cbank)
    case("bank_155_bytes.fxb", "bank", 0, bank[:155])
    case("bank_19_bytes.fxb", "bank", 0, bank[:19])
    case("bank_param_count0_31_bytes.fxb", "bank", 0, param_bank([], current=0)[:31])
    case("bank_bad_magic.fxb", "bank", 0, b"CcnX" + bank[4:])
    case("bank_bad_id.fxb", "bank", 0, bank[:16] + b"zE8Y" + bank[20:])
    case("bank_bad_form.fxb", "bank", 0, bank[:8] + b"FxBX" + bank[12:])
    case("bank_param_count_past_end.fxb", "bank", 0,
         param_bank([param_program("One", b_norm[0]), param_program("Two", b_norm[1])], count=3))
    case("bank_param_count_huge.fxb", "bank", 0,
         param_bank([param_program("One", b_norm[0])], count=0x7FFFFFFF))
    case("bank_param_count_negative.fxb", "bank", 0,
         param_bank([param_program("One", b_norm[0])], count=-1))
    case("bank_param_last_short.fxb", "bank", 0, bank[:-2])
    case("bank_param_second_bad_magic.fxb", "bank", 0,
         param_bank([param_program("One", b_norm[0]), param_program("Two", b_norm[1], magic=b"CcnX")]))
    case("bank_param_second_bad_count.fxb", "bank", 0,
         param_bank([param_program("One", b_norm[0]), param_program("Two", b_norm[1], count=4) + b"\0" * 4]))
    case("bank_param_second_bad_version.fxb", "bank", 0,
         param_bank([param_program("One", b_norm[0]), param_program("Two", b_norm[1], version=3)]))
    case("bank_chunk_no_length.fxb", "bank", 1, cbank[:158])
    case("bank_chunk_length_past_end.fxb", "bank", 1,
         chunk_bank([bank_entry("Alpha", state_block(s0))], length=1000))
    case("bank_chunk_length_negative.fxb", "bank", 1,
         chunk_bank([bank_entry("Alpha", state_block(s0))], length=-8))
    case("bank_chunk_tffp_cut.fxb", "bank", 1, bank_header(b"FBCh", 166, 2, 0) + struct.pack(">i", 6) + b"tffp\0\0")
    case("bank_chunk_name_negative.fxb", "bank", 1,
         chunk_bank([bank_entry("Alpha", state_block(s0)), bank_entry("Beta", state_block(s1), name_len=-3)]))
    case("bank_chunk_name_min.fxb", "bank", 1,
         chunk_bank([bank_entry("Alpha", state_block(s0), name_len=-0x80000000)]))
    case("bank_chunk_name_past_end.fxb", "bank", 1,
         chunk_bank([bank_entry("Alpha", state_block(s0)), struct.pack("<i", 1000) + b"Beta"]))
    case("bank_chunk_name_len_cut.fxb", "bank", 1,
         chunk_bank([bank_entry("Alpha", state_block(s0)), b"\x04\x00"]))
    case("bank_chunk_flag_missing.fxb", "bank", 1,
         chunk_bank([bank_entry("Alpha", state_block(s0)), struct.pack("<i", 4) + b"Beta"]))
    case("bank_chunk_flag_2.fxb", "bank", 1,
         chunk_bank([bank_entry("Alpha", state_block(s0), flag=2)]))
    case("bank_chunk_state_short.fxb", "bank", 1,
         chunk_bank([bank_entry("Alpha", state_block(s0)), bank_entry("Beta", state_block(s1))[:-1]]))

    # Fuzz seeds: two slots (bits 3-4 = 1), the state-chunk flag of the case.
    # The seeds are written by name; inputs the fuzzer found stay beside them.
    os.makedirs(seeddir, exist_ok=True)
    seeds = {
        "bank_chunk": (0, 1, bank_entry("Alpha", state_block(s0)) + bank_entry("Beta", state_block(s1))),
        "bank_chunk_empty_first": (0, 1, b"".join([bank_entry("Nothing"), bank_entry("Beta", state_block(s1))])),
        "prog_param": (1, 0, good_param),
        "prog_chunk": (1, 1, good_chunk),
        "prog_chunk_plain": (1, 1, chunk_program("Plain", state_block(state))),
        "bank_param": (2, 0, bank),
        "bank_chunk_file": (2, 1, cbank),
        "bank_chunk_three": (2, 1, chunk_bank([bank_entry("A", state_block(s0)), bank_entry("B", state_block(s1)),
                                                bank_entry("C", state_block(s0))])),
        "file_prog": (3, 1, good_chunk),
        "hostile_bank": (0 | 32, 1, struct.pack("<i", 1) + b"X" + b"\x01" + struct.pack("<i", 1000)),
    }
    for name, (mode, chunks, body) in seeds.items():
        control = mode | (4 if chunks else 0) | (1 << 3)
        with open(os.path.join(seeddir, name), "wb") as f:
            f.write(bytes([control]) + body)

    with open(os.path.join(outdir, "cases.txt"), "w") as f:
        f.write("# generated by tools/gen_preset_file_fixtures.py\n")
        f.write("# file kind chunks expect values names\n")
        for c in cases:
            f.write(" ".join(str(x) for x in c) + "\n")
    print("wrote %d files to %s and %d seeds to %s" % (len(cases), outdir, len(seeds), seeddir))


if __name__ == "__main__":
    main()
