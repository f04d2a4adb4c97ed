/**
 * What the create-map-object dialog makes: a static object of the uploaded picture, or an animated
 * one whose picture is the strip cut from the first draft of its sheet.
 */
import type { MapObjectDefinition } from '$model';
import { uploadAsset } from '../registry/asset-files';
import type { AnimationDraft } from '../strips/animation-draft';
import { buildAnimationStrip } from '../strips/build-animation-strip';
import { framesOf } from '../forms/map-object-form';
import { CreateMessage, stripNotSavedMessage } from './create-texts';
import { storyRecordTarget, type RecordTarget } from './record-target';

/** A fresh form: no name or picture, static, no collision box. */
export function newMapObjectForm(): MapObjectDefinition {
	return { id: '', name: '', src: '', type: 'static', collisionBox: null };
}

/** The record made from the form (plain copies of its nested values) with the id and picture given. */
export function mapObjectRecord(form: MapObjectDefinition, id: string, src: string): MapObjectDefinition {
	const record: MapObjectDefinition = {
		id,
		name: form.name.trim() || 'Untitled map object',
		src,
		type: form.type === 'animated' ? 'animated' : 'static',
		collisionBox: form.collisionBox ? { ...form.collisionBox } : null
	};
	if (form.depthOrigin !== undefined && form.depthOrigin !== null) record.depthOrigin = form.depthOrigin;
	if (form.animationConfig) record.animationConfig = { ...form.animationConfig };
	if (form.metadata) record.metadata = structuredClone(form.metadata);
	return record;
}

export interface MapObjectInput {
	folder: string;
	/** A plain copy of the dialog's form. */
	form: MapObjectDefinition;
	/** A URL the uploaded picture loads from (empty when none). */
	imageUrl: string;
	drafts: readonly AnimationDraft[];
	/** Where the record goes (the open story unless told otherwise). */
	target?: RecordTarget;
}

/**
 * Adds the map object and answers its id. An animated object with drafts keeps only the first: it
 * is cut from the sheet (frames of the form's size, 16 px when missing), written with the prefix
 * "mapobj" (a strip that gets no reference stops the create with "Failed to save animation
 * strip.") and becomes the picture; its rate becomes the object's.
 */
export async function createMapObject(input: MapObjectInput): Promise<string> {
	const form = structuredClone(input.form);
	let src = form.src;
	const first = input.drafts[0];
	if (form.type === 'animated' && first && input.imageUrl) {
		const frames = framesOf(form);
		const strip = await buildAnimationStrip(
			input.imageUrl,
			frames.frameWidth,
			frames.frameHeight,
			first.startCol,
			first.startRow,
			first.endCol,
			first.endRow
		);
		src = await uploadAsset(input.folder, strip, { prefix: 'mapobj' });
		if (!src) throw new CreateMessage(stripNotSavedMessage);
		form.animationConfig = {
			...(form.animationConfig ?? { margin: 0, spacing: 0 }),
			frameWidth: frames.frameWidth,
			frameHeight: frames.frameHeight,
			frameRate: first.frameRate > 0 ? first.frameRate : 4
		} as MapObjectDefinition['animationConfig'];
	}
	const target = input.target ?? storyRecordTarget;
	const id = target.newId('mapObjects');
	target.add({ mapObjects: [mapObjectRecord(form, id, src)] });
	return id;
}
