"""Writes the photographs the photos tests read: the data images of scikit-image as JPEGs with
EXIF dates, and variants of them (shifted, exposed, recompressed, camera-sized, HEIC, flawed).

    make_photos.py <folder>

Every photo is dated one second after the one before, so all are compared with each other."""
import os
import subprocess
import sys
import time

import numpy as np
from PIL import Image, ImageFilter
from skimage import data

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
start = 1714557600  # 2024-05-01 10:00:00 UTC
count = 0


def rgb(a):
    a = np.asarray(a)
    if a.ndim == 2:
        a = np.stack([a] * 3, axis=-1)
    return Image.fromarray(a[..., :3].astype(np.uint8))


def save(name, img, quality=90):
    global count
    exif = Image.Exif()
    exif[0x8769] = {0x9003: time.strftime("%Y:%m:%d %H:%M:%S", time.gmtime(start + count)), 0x9011: "+00:00"}
    count += 1
    img.save(os.path.join(out, name), quality=quality, exif=exif.tobytes())


def exposed(img, factor):
    a = np.asarray(img).astype(np.float64) * factor
    return Image.fromarray(np.clip(a, 0, 255).astype(np.uint8))


def shifted(img, dx, dy):
    w, h = img.size
    return img.crop((dx, dy, w, h)).resize((w, h))


bases = {n: rgb(getattr(data, n)()) for n in ("astronaut", "chelsea", "coffee", "rocket", "camera")}
left, right, _ = data.stereo_motorcycle()
bases["motorcycle_left"], bases["motorcycle_right"] = rgb(left), rgb(right)

for name, img in bases.items():
    save(name + ".jpg", img)
chelsea, coffee = bases["chelsea"], bases["coffee"]
save("chelsea_shifted.jpg", shifted(chelsea, 4, 3))
save("chelsea_brighter.jpg", exposed(chelsea, 1.1))
save("chelsea_darker.jpg", exposed(chelsea, 0.9))
save("coffee_q70.jpg", coffee, quality=70)
save("coffee_shifted.jpg", shifted(coffee, 3, 5))

camera = bases["camera"].resize((4032, 3024), Image.BICUBIC)
save("camera_big.jpg", camera)
save("camera_big_dark.jpg", exposed(camera, 0.12))
save("camera_big_bright.jpg", Image.fromarray((255 - (255 - np.asarray(camera).astype(np.float64)) * 0.08).astype(np.uint8)))
save("camera_big_blurred.jpg", camera.filter(ImageFilter.GaussianBlur(40)))

# One HEIC, encoded by libheif's own tool; it carries no date, so it is dated by its file.
png = os.path.join(out, "chelsea_heic.png")
chelsea.save(png)
subprocess.run(["heif-enc", "-q", "90", "-o", os.path.join(out, "chelsea.heic"), png], check=True,
               stdout=subprocess.DEVNULL)
os.remove(png)
os.utime(os.path.join(out, "chelsea.heic"), (start + count, start + count))
