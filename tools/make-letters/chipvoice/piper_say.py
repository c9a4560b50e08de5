"""Speaks letters with a piper voice; run by chipvoice.speak under the lab's venv python, never imported
by make-letters itself (which runs on Debian's python and needs numpy alone to decode).

    python piper_say.py MODEL OUT_DIR   (stdin: one "LETTER<TAB>phonemes" a line)

MODEL is a voice's name on the model hub (rhasspy/piper-voices) or a path to a .onnx file with its
.onnx.json beside it. Writes OUT_DIR/<LETTER>.f32 (float32 samples) and prints the sample rate.
Exit status 3 with one line on stderr when a package or the model is missing.
"""

import json
import os
import sys

SETUP = "run scripts/setup.sh lab"
REPO = "rhasspy/piper-voices"
SEED = 1978


def fail(message):
    print(message, file=sys.stderr)
    sys.exit(3)


def hub_path(name):
    """en_US-ljspeech-medium -> en/en_US/ljspeech/medium/en_US-ljspeech-medium"""
    parts = name.split("-")
    if len(parts) != 3 or "_" not in parts[0]:
        fail(f"piper:{name}: not a piper voice's name (language_REGION-name-quality) nor a .onnx file")
    lang, speaker, quality = parts
    return f"{lang.split('_')[0]}/{lang}/{speaker}/{quality}/{name}"


def fetch(name):
    try:
        from huggingface_hub import hf_hub_download
    except ImportError:
        fail(f"huggingface_hub is missing from the lab's venv: {SETUP}")
    path = hub_path(name)
    try:
        model = hf_hub_download(REPO, path + ".onnx")
        hf_hub_download(REPO, path + ".onnx.json")
    except Exception as error:  # the hub's client raises many kinds; one line is all a user needs
        fail(f"piper:{name}: cannot fetch {REPO}/{path}.onnx ({type(error).__name__}: {str(error)[:160]})")
    return model


def main():
    model, out_dir = sys.argv[1], sys.argv[2]
    if "HF_HUB_CACHE" not in os.environ and "HF_HOME" not in os.environ:
        cache = os.environ.get("LEXIPHON_CACHE") or os.path.join(
            os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "lexiphon")
        os.environ["HF_HUB_CACHE"] = os.path.join(cache, "models")
    try:
        import numpy as np
        import onnxruntime
        from piper import PiperVoice
        from piper.config import SynthesisConfig
    except ImportError as error:
        fail(f"{error.name or 'piper-tts'} is missing from the lab's venv: {SETUP}")
    if not model.endswith(".onnx"):
        model = fetch(model)
    elif not os.path.isfile(model) or not os.path.isfile(model + ".json"):
        fail(f"piper:{model}: no such voice file, or no {os.path.basename(model)}.json beside it")
    voice = PiperVoice.load(model)
    # The voice's own noise (without it a hiss comes out as a buzz that repeats at a pitch lag), drawn
    # from a fixed seed: the model's random source is seeded when a session is made, so each letter
    # gets a session of its own and the same draw whatever was spoken before it. One thread: the sums
    # inside the model are then taken in one order on every machine.
    options = onnxruntime.SessionOptions()
    options.intra_op_num_threads = 1
    options.inter_op_num_threads = 1
    config = SynthesisConfig(normalize_audio=False)
    # The phonemes are IPA, whatever the locale says.
    sys.stdin.reconfigure(encoding="utf-8")
    for line in sys.stdin:
        if not line.strip():
            continue
        letter, phonemes = line.rstrip("\n").split("\t")
        onnxruntime.set_seed(SEED)
        voice.session = onnxruntime.InferenceSession(model, sess_options=options,
                                                     providers=["CPUExecutionProvider"])
        ids = voice.phonemes_to_ids(list(phonemes))
        audio = np.asarray(voice.phoneme_ids_to_audio(ids, config), dtype="<f4")
        audio.tofile(os.path.join(out_dir, f"{letter}.f32"))
    print(json.dumps({"rate": voice.config.sample_rate}))


if __name__ == "__main__":
    main()
